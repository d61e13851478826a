#include "terminal_sim/name_case.h"

namespace ps::terminal {
namespace {

// Every capital of the code page, and at the same position its small form.
constexpr std::string_view kCapitals =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\x8A\x8C\x8E\x9F"
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE";
constexpr std::string_view kSmalls =
    "abcdefghijklmnopqrstuvwxyz"
    "\x9A\x9C\x9E\xFF"
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
    "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE";
static_assert(kCapitals.size() == kSmalls.size());

}  // namespace

std::string LowerWindows1252(std::string_view name) {
  std::string small(name);
  for (char& c : small) {
    const std::size_t at = kCapitals.find(c);
    if (at != std::string_view::npos) c = kSmalls[at];
  }
  return small;
}

}  // namespace ps::terminal
