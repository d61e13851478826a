#include "checksum/file_digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

class FileDigestTest : public ::testing::Test {
 protected:
  std::string WriteFile(const fs::path& relative, const std::string& contents) {
    return temp_.File(relative, contents);
  }

  ps::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
  FileDigest digest_;
};

// MD5 of the given bytes by OpenSSL's one-shot call, as the digest text is expected to read.
std::string Md5Text(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &size, EVP_md5(), nullptr), 1);
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    const unsigned char b = md[i];
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

std::string RandomBytes(std::size_t count) {
  std::mt19937 generator(42);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

TEST_F(FileDigestTest, EmptyFileDigestsItsLowerCasedNameWhateverTheDirectory) {
  for (const char* relative : {"abc", "ABC", "sub/dir/Abc", "x/aBC"}) {
    const std::string path = WriteFile(relative, "");
    EXPECT_EQ(digest_.DigestFile(path), "900150983CD24FB0D6963F7D28E17F72") << relative;
    fs::remove(path);
  }
  EXPECT_EQ(digest_.ErrorText, "");
}

TEST_F(FileDigestTest, NameWithoutDirectoryOpensRelativeToWorkingDirectory) {
  WriteFile("Abc", "");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const std::string text = digest_.DigestFile("Abc");
  fs::current_path(before);
  EXPECT_EQ(text, "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(FileDigestTest, FileLongerThanTheBufferEqualsMd5OfNameThenAllBytes) {
  const std::string contents = RandomBytes(25'000);
  const std::string path = WriteFile("Data.BIN", contents);
  EXPECT_EQ(digest_.DigestFile(path), Md5Text("data.bin" + contents));
}

TEST_F(FileDigestTest, SizesAroundTheBufferBoundariesDigestEveryByteOnce) {
  // The first read gets 10,240 less the name's length; later reads get the whole buffer.
  const std::string name = "edge.dat";
  constexpr std::size_t kBuffer = 10'240;
  const std::size_t first_read = kBuffer - name.size();
  const std::string contents = RandomBytes(3 * kBuffer);
  for (const std::size_t size : {std::size_t{1}, first_read - 1, first_read, first_read + 1,
                                 kBuffer, first_read + kBuffer, 3 * kBuffer - 1}) {
    const std::string part = contents.substr(0, size);
    EXPECT_EQ(digest_.DigestFile(WriteFile(name, part)), Md5Text(name + part)) << size;
  }
}

TEST_F(FileDigestTest, CodePageCapitalsInTheNameAreLowerCased) {
  const std::string contents = "Inhalt\r\n";
  const std::string path = WriteFile("\xC4RGER.DTA", contents);
  EXPECT_EQ(digest_.DigestFile(path), Md5Text("\xE4rger.dta" + contents));
}

TEST_F(FileDigestTest, ColonAndBackslashBelongToTheName) {
  const std::string contents = "x";
  const std::string path = WriteFile("C:\\Dir\\F.TXT", contents);
  EXPECT_EQ(digest_.DigestFile(path), Md5Text("c:\\dir\\f.txt" + contents));
}

TEST_F(FileDigestTest, SameBytesUnderDifferentNamesDiffer) {
  const std::string contents = RandomBytes(100);
  EXPECT_NE(digest_.DigestFile(WriteFile("one", contents)),
            digest_.DigestFile(WriteFile("two", contents)));
}

TEST_F(FileDigestTest, UnopenablePathsGiveEmptyTextAndNameThePath) {
  fs::create_directories(dir_ / "folder");
  for (const fs::path& path : {dir_ / "folder", dir_ / "missing.dta", dir_ / "no/such/dir/f"}) {
    FileDigest digest;
    EXPECT_EQ(digest.DigestFile(path.string()), "") << path;
    EXPECT_EQ(digest.ErrorText, "No access at file: \"" + path.string() + "\"!");
  }
}

TEST_F(FileDigestTest, ErrorTextOutlivesALaterSuccess) {
  const std::string missing = (dir_ / "missing").string();
  EXPECT_EQ(digest_.DigestFile(missing), "");
  EXPECT_EQ(digest_.DigestFile(WriteFile("abc", "")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(digest_.ErrorText, "No access at file: \"" + missing + "\"!");
}

TEST_F(FileDigestTest, ReadFailureAfterOpeningGivesEmptyTextAndTheReason) {
  // Our own memory file opens read-only, but reading at offset 0 (an unmapped page) fails with EIO.
  const std::string path = "/proc/self/mem";
  EXPECT_EQ(digest_.DigestFile(path), "");
  EXPECT_EQ(digest_.ErrorText, "Read error at file: \"" + path + "\": " + std::strerror(EIO));
}

}  // namespace
}  // namespace ps
