// The settings reader over arbitrary file contents: it must never fail, keep every field within
// its cap, and read a file the same whether its lines end in LF or CR LF.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "property.h"
#include "settings/ini_reader.h"

namespace {

using ps::fuzz::Require;

// An in-memory file the reader opens by path, so no input ever touches the disk.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& contents) : fd_(::memfd_create("settings", MFD_CLOEXEC)) {
    Require(fd_ >= 0, "memfd_create failed");
    Require(::write(fd_, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()),
            "writing the memory file failed");
  }
  ~MemoryFile() { ::close(fd_); }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

ps::IniRecord Read(const std::string& contents, const std::string& section, const std::string& key,
                   long number) {
  MemoryFile file(contents);
  return ps::ReadIniValue(section, key, number, file.Path());
}

bool operator==(const ps::IniRecord& a, const ps::IniRecord& b) {
  return a.section == b.section && a.number == b.number && a.key == b.key && a.value == b.value;
}

std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(16);
  const std::string key = input.ConsumeRandomLengthString(16);
  const long number = input.ConsumeIntegralInRange<long>(-2, 12);
  const std::string contents = input.ConsumeRemainingBytesAsString();

  const ps::IniRecord record = Read(contents, section, key, number);
  constexpr std::size_t kFieldCap = 200;
  Require(record.section.size() <= kFieldCap && record.key.size() <= kFieldCap &&
              record.value.size() <= kFieldCap,
          "a field is longer than its cap");
  if (contents.find('\r') == std::string::npos) {
    Require(Read(WithCrLf(contents), section, key, number) == record,
            "CR LF line ends read differently from LF");
  }
  return 0;
}
