/*
 * Makes a uniquely named folder below the system temp directory with mkdtemp, writes, lists and
 * reads files in it, and removes it recursively when destroyed.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace ps::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "portalshuttle-test.XXXXXX").string();
  // mkdtemp replaces the X characters inside the buffer itself, so afterwards pattern holds the
  // created path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Removal errors are swallowed, so the destructor does not throw.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::File(const fs::path& name, std::string_view contents) const {
  const fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  // Binary mode writes the bytes unchanged, CR included, and an existing file is truncated.
  std::ofstream(file, std::ios::binary)
      .write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return file.string();
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iteration order is unspecified, so names are sorted to give stable comparisons.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempDir::Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, which gives the empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ps::testing
