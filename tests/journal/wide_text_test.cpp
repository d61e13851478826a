/*
 * Checks WideFromCp1252, which maps CP1252 bytes to UTF-16 code units, against the C library's
 * iconv for every assigned nonzero byte, then pins down the unassigned bytes, a mixed string and
 * an embedded NUL.
 */
#include "journal/wide_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace ps {
namespace {

// The C library's own CP1252 table as an independent reference; it knows no code points for the
// five unassigned bytes.
std::u16string IconvFromCp1252(const std::string& text) {
  iconv_t converter = iconv_open("UTF-16LE", "CP1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  // Each input byte yields one two-byte unit, so four bytes per input byte leave room to spare.
  std::string out(text.size() * 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  // iconv moves both pointers forward and lowers both counts, so out.size() - out_left is the
  // number of bytes written.
  const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  // A byte with no conversion fails the whole call, and the empty result then trips the size check
  // in the test.
  if (result == static_cast<std::size_t>(-1)) return {};
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < out.size() - out_left; i += 2) {
    // Low byte first, as UTF-16LE stores each unit.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                         static_cast<unsigned char>(out[i + 1]) << 8));
  }
  return wide;
}

TEST(WideFromCp1252, AgreesWithTheCLibraryForEveryAssignedByte) {
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
    const std::string one(1, static_cast<char>(byte));
    const std::u16string reference = IconvFromCp1252(one);
    ASSERT_EQ(reference.size(), 1u) << "iconv has no CP1252 for byte " << byte;
    EXPECT_EQ(WideFromCp1252(one), reference) << "byte " << byte;
  }
}

TEST(WideFromCp1252, UnassignedBytesKeepTheirControlCodePoints) {
  EXPECT_EQ(WideFromCp1252("\x81\x8D\x8F\x90\x9D"), u"\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(WideFromCp1252("M\xFCller \x80"), u"M\u00FCller \u20AC");
  EXPECT_EQ(WideFromCp1252(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

}  // namespace
}  // namespace ps
