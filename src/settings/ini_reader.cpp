#include "settings/ini_reader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ps {
namespace {

// Line buffers of the file's original reader: a heading line gets room for 199 characters, an
// entry line for 399, each counting its line feed. Longer lines are cut and continue as the next
// line, which is part of the file's format as its writers know it.
constexpr std::size_t kHeadingRoom = 199;
constexpr std::size_t kEntryRoom = 399;
constexpr std::size_t kFieldLimit = 200;
constexpr std::size_t kNumberFieldLimit = 11;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads like fgets in text mode: up to `room` characters including the line feed, a CR directly
// before a line feed folded into it. False when the end of the file comes before any character.
bool ReadLine(std::FILE* file, std::size_t room, std::string& line) {
  line.clear();
  while (line.size() < room) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    return true;
  }
  return !line.empty();
}

std::string Capped(const std::string& text) { return text.substr(0, kFieldLimit); }

std::string SectionOf(const std::string& heading) {
  const std::size_t first = heading.find(';');
  if (first == std::string::npos) return {};
  const std::size_t second = heading.find(';', first + 1);
  if (second == std::string::npos) return {};
  return Capped(heading.substr(first + 1, second - first - 1));
}

// atol over the number field; a field longer than its 11 characters is cut first.
long NumberOf(const std::string& field) {
  const std::string cut = field.substr(0, kNumberFieldLimit);
  return std::strtol(cut.c_str(), nullptr, 10);
}

void ParseEntry(const std::string& entry, IniRecord& record) {
  const std::size_t first = entry.find(';');
  if (first == std::string::npos) {
    // No field separator at all: the whole line is the value; key and number stay empty.
    record.value = Capped(entry);
    return;
  }
  record.number = NumberOf(entry.substr(0, first));
  const std::size_t second = entry.find(';', first + 1);
  if (second == std::string::npos) {
    record.value = Capped(entry.substr(first + 1));
    return;
  }
  record.key = Capped(entry.substr(first + 1, second - first - 1));
  record.value = Capped(entry.substr(second + 1));
}

bool Matches(const IniRecord& record, const std::string& section, const std::string& key,
             long number) {
  return record.section == section || record.key == key || record.number == number;
}

}  // namespace

IniRecord ReadIniValue(const std::string& section, const std::string& key, long number,
                       const std::string& path) {
  File file(std::fopen(path.c_str(), "r"));
  if (!file) return {};
  std::string heading;
  std::string entry;
  while (ReadLine(file.get(), kHeadingRoom, heading) && ReadLine(file.get(), kEntryRoom, entry)) {
    IniRecord record;
    record.section = SectionOf(heading);
    ParseEntry(entry, record);
    if (Matches(record, section, key, number)) return record;
  }
  return {};
}

bool SettingsFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string AbsoluteSettingsPath(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path given(path);
  if (given.is_absolute()) return given.lexically_normal().string();
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  if (error) return path + " (working folder unknown: " + error.message() + ")";
  // The working folder holds no symbolic links, and the settings path takes its ".." steps first,
  // so dropping a folder for each ".." climbs exactly where the file system would.
  return (folder / given).lexically_normal().string();
}

}  // namespace ps
