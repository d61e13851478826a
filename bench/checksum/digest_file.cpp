// Prints the digest text of one file, so the digest can be timed against md5sum from a script.
#include <cstdio>
#include <string>

#include "checksum/file_digest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: digest_file PATH\n");
    return 2;
  }
  ps::FileDigest digest;
  const std::string text = digest.DigestFile(argv[1]);
  if (text.empty()) {
    std::fprintf(stderr, "digest_file: %s\n", digest.ErrorText.c_str());
    return 1;
  }
  std::printf("%s\n", text.c_str());
  return 0;
}
