/*
 * Writes the command script: a greeting and two login lines keyed to the local time, then one of
 * two endings. A download gets a begin and end pair announcing the size and digest of an opened
 * server file. An upload gets an upload line and an optional delete line, each carrying a CRC
 * prefix of its parameter text. The generator is passed in so that each parameter text draws the
 * next number in sequence.
 */
#include "driver/command_script.h"

#include <cstdio>
#include <utility>

#include "checksum/crc16.h"
#include "checksum/file_digest.h"
#include "common/text.h"
#include "session/download_source.h"

namespace ps {

namespace {

constexpr const char* kLoginPrefix = "PSHUTTL";

std::string CheckAndParameters(const std::string& parameter_text) {
  // The check covers only the parameter text, which then follows it: "<CRC text> <length> TYP=1
  // ...".
  return CheckPrefix(parameter_text) + " " + parameter_text;
}

// The server file is opened once here and kept for the send, so that the size and digest
// announced are those of the bytes that go out.
void AppendDownloadLines(const ScriptRequest& request, ScriptResult& result) {
  DownloadSource source = DownloadSource::Open(request.source_file);
  if (!source.Exists()) {
    // Nothing beyond the three login lines is added, and `source` stays empty.
    result.source_file_missing = true;
    result.source_problem = source.Problem();
    return;
  }
  FileDigest digest;
  // An unreadable file is announced with an empty digest text; its send fails.
  const std::string digest_text =
      source.Descriptor() < 0
          ? std::string()
          : digest.DigestOpenFile(source.Descriptor(), request.source_file, source.Size());
  result.download_begin_line = DownloadBeginLine(request.target_file, source.Size(), digest_text);
  result.script.push_back(result.download_begin_line);
  result.script.push_back(DownloadEndLine());
  // Moved last, after Size and Descriptor have been read for the lines above.
  result.source = std::move(source);
}

void AppendUploadLines(const ScriptRequest& request, FixedSeedRandom& random,
                       ScriptResult& result) {
  result.script.push_back(
      UploadLine(CheckAndParameters(ParameterText(request.source_file, random.Next()))));
  // Only the exact text "1" adds the delete line. It draws a second number, so its /d: value
  // differs from the upload's.
  if (request.delete_flag == "1") {
    result.script.push_back(
        DeleteLine(CheckAndParameters(ParameterText(request.source_file, random.Next()))));
  }
}

}  // namespace

std::uint32_t FixedSeedRandom::Next() {
  // The state wraps around modulo 2^64. Its top 32 bits, less the highest one, are reduced to at
  // most six digits.
  state_ = state_ * 0x0000015A00004E35ULL + 1;
  return static_cast<std::uint32_t>((state_ >> 32) & 0x7FFFFFFF) % 1000000;
}

std::string LoginWord(const std::tm& t) {
  char stamp[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the corrections. The result is a
  // 14-character stamp, well inside the 32-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d%02d%02d", t.tm_mday, t.tm_mon + 1,
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return std::string(kLoginPrefix) + stamp;
}

std::string ParameterText(const std::string& terminal_file, std::uint32_t number) {
  return "TYP=1 \"" + terminal_file + "\" /d:" + std::to_string(number);
}

std::string CheckPrefix(const std::string& parameter_text) {
  const auto crc = Crc16(parameter_text.data(), static_cast<std::uint32_t>(parameter_text.size()));
  return CrcText(crc) + " " + std::to_string(parameter_text.size());
}

ScriptResult BuildCommandScript(const ScriptRequest& request, FixedSeedRandom& random) {
  ScriptResult result;
  const std::string login_word = LoginWord(request.local_time);
  result.script = {GreetingLine(), UserLine(login_word), PassLine(login_word)};
  // Any other transfer type leaves only the three login lines.
  if (EqualsIgnoringCase(request.transfer_typ, "DNL")) {
    AppendDownloadLines(request, result);
  } else if (EqualsIgnoringCase(request.transfer_typ, "UPL")) {
    AppendUploadLines(request, random, result);
  }
  return result;
}

}  // namespace ps
