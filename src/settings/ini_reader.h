// Reader of the converted ini file that holds the journal's database settings: records of two
// lines (a heading and an entry "number;key;value"), looked up by number.
#pragma once

#include <string>

namespace ps {

// Path of the settings file, relative to the working directory.
inline constexpr const char* kSettingsFile = "../../Keoyy/96499";

struct IniRecord {
  std::string section;
  long number = 0;
  std::string key;
  std::string value;
};

// The first record whose section equals `section`, or whose key equals `key`, or whose number
// equals `number`; an empty record when none matches or the file cannot be opened.
IniRecord ReadIniValue(const std::string& section, const std::string& key, long number,
                       const std::string& path);

// True when a file (not a directory) exists at `path`.
bool SettingsFileExists(const std::string& path);

// The settings file named for people: `path` made absolute against the working folder, whether
// or not the file is there; the path as given, with the reason, when the folder is unknown.
std::string AbsoluteSettingsPath(const std::string& path);

}  // namespace ps
