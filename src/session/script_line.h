// The lines of a command script, written and read in this one place. Each line starts with the
// three-digit code of the reply it awaits; the command that is sent follows from its fourth
// character. A line's kind is decided by its command word alone, so that a file name holding
// "UPLOADFILE", "END" or "BEGIN" stays a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

using TCommandScript = std::vector<std::string>;

enum class LineKind {
  kGreeting,  // the code alone: nothing is sent, the greeting is awaited
  kUser,
  kPass,
  kUpload,
  kDelete,
  kDownloadBegin,
  kDownloadEnd,
  kOther,
};

LineKind KindOf(std::string_view line);

// The lines, as the script holds them.
std::string GreetingLine();
std::string UserLine(const std::string& login_word);
std::string PassLine(const std::string& login_word);
// `check_and_parameters`: "<CRC text> <length> <parameter text>".
std::string UploadLine(const std::string& check_and_parameters);
std::string DeleteLine(const std::string& check_and_parameters);
std::string DownloadBeginLine(const std::string& terminal_file, std::uint64_t size,
                              const std::string& digest_text);
// Without its CRC text, which the download appends once the file is sent.
std::string DownloadEndLine();

// Named edits. Each looks at the line after `current` and changes it only when it is of the kind
// named; a script without such a line is left as it is.
void AppendCrcToDownloadEnd(TCommandScript& script, std::size_t current,
                            const std::string& crc_text);
void DropDeleteLine(TCommandScript& script, std::size_t current);

}  // namespace ps
