/*
 * Classifies script lines by the word after their three-character reply code, and builds each kind
 * of line. The two edits look only at the line after the current one, and act only when KindOf
 * gives the expected kind.
 */
#include "session/script_line.h"

namespace ps {

namespace {

constexpr std::size_t kCodeLength = 3;

// The blank-separated word of `line` that starts at `from`, or an empty view.
std::string_view WordAt(std::string_view line, std::size_t from) {
  // A line that ends right after its command word yields an empty word here.
  if (from >= line.size()) return {};
  const std::size_t end = line.find(' ', from);
  // Without a further blank, the word runs to the end of the line.
  return line.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

LineKind DownloadKind(std::string_view line, std::size_t after_command) {
  // Skips the blank after the command, so "200DOWNLOADFILE BEGIN ..." yields "BEGIN".
  const std::string_view step = WordAt(line, after_command + 1);
  if (step == "BEGIN") return LineKind::kDownloadBegin;
  if (step == "END") return LineKind::kDownloadEnd;
  return LineKind::kOther;
}

std::string* NextLineOf(TCommandScript& script, std::size_t current, LineKind kind) {
  const std::size_t next = current + 1;
  if (next >= script.size() || KindOf(script[next]) != kind) return nullptr;
  return &script[next];
}

}  // namespace

LineKind KindOf(std::string_view line) {
  // A line of three characters or fewer, such as "200", holds only a code.
  if (line.size() <= kCodeLength) return LineKind::kGreeting;
  const std::string_view command = WordAt(line, kCodeLength);
  if (command == "USER") return LineKind::kUser;
  if (command == "PASS") return LineKind::kPass;
  if (command == "UPLOADFILE") return LineKind::kUpload;
  if (command == "DELETEFILE") return LineKind::kDelete;
  // The command word ends at index 15 (3 plus 12), so the step word is read from the next
  // character on.
  if (command == "DOWNLOADFILE") return DownloadKind(line, kCodeLength + command.size());
  return LineKind::kOther;
}

std::string GreetingLine() { return "200"; }

std::string UserLine(const std::string& login_word) { return "331USER " + login_word; }

std::string PassLine(const std::string& login_word) { return "230PASS " + login_word; }

std::string UploadLine(const std::string& check_and_parameters) {
  return "200UPLOADFILE " + check_and_parameters;
}

std::string DeleteLine(const std::string& check_and_parameters) {
  return "200DELETEFILE " + check_and_parameters;
}

std::string DownloadBeginLine(const std::string& terminal_file, std::uint64_t size,
                              const std::string& digest_text) {
  // The terminal file name is quoted and the size is written in decimal, so a 2048-byte file adds
  // " 2048 /C:" before the digest text.
  return "200DOWNLOADFILE BEGIN TYP=1 \"" + terminal_file + "\" " + std::to_string(size) +
         " /C:" + digest_text;
}

// Ends with a blank so that the CRC text appended later follows "END " directly.
std::string DownloadEndLine() { return "250DOWNLOADFILE END "; }

void AppendCrcToDownloadEnd(TCommandScript& script, std::size_t current,
                            const std::string& crc_text) {
  if (std::string* end = NextLineOf(script, current, LineKind::kDownloadEnd)) *end += crc_text;
}

void DropDeleteLine(TCommandScript& script, std::size_t current) {
  if (NextLineOf(script, current, LineKind::kDelete) != nullptr) {
    // Only the line after current is erased, so the current index still points to the same line.
    script.erase(script.begin() + static_cast<std::ptrdiff_t>(current + 1));
  }
}

}  // namespace ps
