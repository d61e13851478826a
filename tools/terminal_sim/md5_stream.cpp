/*
 * Wraps an OpenSSL EVP digest context set up for MD5. The constructor starts it or throws, Add
 * feeds bytes, and FinishAsText ends it and formats the result.
 */
#include "terminal_sim/md5_stream.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace ps::terminal {

Md5Stream::Md5Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1) {
    // EVP_MD_CTX_free accepts a null pointer, so this covers a failed allocation as well as a
    // failed init.
    EVP_MD_CTX_free(context_);
    throw std::runtime_error("OpenSSL could not start an MD5 digest");
  }
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(context_); }

void Md5Stream::Add(std::string_view bytes) {
  EVP_DigestUpdate(context_, bytes.data(), bytes.size());
}

std::string Md5Stream::FinishAsText() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, digest, &length);
  std::string text;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two upper-case digits, so MD5's 16 bytes give 32.
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace ps::terminal
