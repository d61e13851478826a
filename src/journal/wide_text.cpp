/*
 * Turns each Windows-1252 byte into one UTF-16 unit, with a 32-entry table for 0x80-0x9F.
 */
#include "journal/wide_text.h"

#include <array>

namespace ps {
namespace {

constexpr std::array<char16_t, 32> kHighControlRange = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

char16_t WideFromCp1252(unsigned char byte) {
  // The table is indexed from 0x80, so byte 0x85 reads entry 5. Every other byte keeps its own
  // value as the code unit.
  if (byte >= 0x80 && byte <= 0x9F) return kHighControlRange[byte - 0x80];
  return byte;
}

}  // namespace

std::u16string WideFromCp1252(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const char c : text) wide.push_back(WideFromCp1252(static_cast<unsigned char>(c)));
  return wide;
}

}  // namespace ps
