// The fixture shared by the whole-run tests: a private network namespace, a fresh world of
// folders and journal, the simulator on 127.0.0.1:5010, and the checks every run's outcome needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "support/netns.h"

namespace ps::e2e {

inline const std::string kCheckFailed =
    "ERROR: Erhaltene L\xE4nge oder CRC stimmt nicht mit Daten \xFC"
    "berein";

// Bytes 0x01 to 0xFF: an upload body must hold no zero byte, since nothing behind one is found.
inline std::string BinaryData(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 255 + 1);
  return data;
}

// The journal hands its texts back as UTF-8. The system's statuses hold no byte from 0x80 to 0x9F,
// so reading them as Latin-1 is the same as reading them as Windows-1252.
inline std::string Utf8FromLatin1(const std::string& text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

class WholeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!ps::testing::EnterPrivateNetworkNamespace(&error)) GTEST_SKIP() << error;
    ASSERT_TRUE(World::Create(world_, &error)) << error;
  }
  void TearDown() override { world_.Remove(); }

  void StartSimulator(const std::vector<std::string>& options = {}) {
    simulator_ = std::make_unique<Simulator>(world_.terminal, world_.root, options);
    ASSERT_TRUE(simulator_->ready()) << simulator_->Log();
  }

  std::string TerminalFile(const std::string& name) const { return world_.terminal + "/" + name; }
  std::string ServerFile(const std::string& name) const { return world_.server + "/" + name; }

  // Nothing half-written: only the expected files are in the server folder.
  void ExpectServerFolderHolds(std::vector<std::string> expected) const {
    ExpectFolderHolds(world_.server, std::move(expected));
  }
  void ExpectTerminalFolderHolds(std::vector<std::string> expected) const {
    ExpectFolderHolds(world_.terminal, std::move(expected));
  }

  World world_;
  std::unique_ptr<Simulator> simulator_;

 private:
  static void ExpectFolderHolds(const std::string& folder, std::vector<std::string> expected) {
    std::vector<std::string> names = ListFolder(folder);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "in " << folder;
  }
};

}  // namespace ps::e2e
