// A folder of its own for one test, removed with everything in it when the test is over.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ps::testing {

class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no folder can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `contents` to `name` below the folder, creating subfolders, and returns its path.
  std::string File(const std::filesystem::path& name, std::string_view contents) const;

  // The names in the folder itself, sorted, hidden ones (temporary files) included.
  std::vector<std::string> Names() const;

  // The whole contents of the file at `path`; empty when it cannot be read.
  static std::string Contents(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
};

}  // namespace ps::testing
