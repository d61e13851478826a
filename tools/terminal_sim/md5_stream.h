// MD5 over bytes fed piece by piece, as 32 upper-case hexadecimal digits: the terminal's check of
// a download's announced digest without holding the file in memory.
#pragma once

#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace ps::terminal {

class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void Add(std::string_view bytes);
  // Ends the digest; the stream takes no more bytes afterwards.
  std::string FinishAsText();

 private:
  evp_md_ctx_st* context_;
};

}  // namespace ps::terminal
