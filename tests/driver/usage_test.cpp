/*
 * Pins the banner and usage text byte for byte. The text is an empty line, an eight-line frame of
 * 54 characters, another empty line, and then usage rows padded with blanks to fixed widths. The
 * first test checks the frame line by line, and the second rebuilds the usage part from the padded
 * rows and compares it with everything after the banner.
 */
#include "driver/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ps {
namespace {

// Splits on line feeds without keeping them; a trailing line feed adds no empty element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UsageTest, BannerIsAnEightLineBoxOf54CharactersBetweenEmptyLines) {
  const std::vector<std::string> lines = Lines(BannerAndUsageText());
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(54, '*'));
  EXPECT_EQ(lines[3], "** Projekt     : CHRONARIX                          **");
  EXPECT_EQ(lines[4], "** Tool        : PORTALSHUTTLE                      **");
  EXPECT_EQ(lines[5], "** Beschreibung:  Transfer von Dateien zwischen     **");
  EXPECT_EQ(lines[6], "**                Terminal und Kolvarenzentrale     **");
  EXPECT_EQ(lines[7], "**                                                  **");
  EXPECT_EQ(lines[8], std::string(54, '*'));
  EXPECT_EQ(lines[9], "");
  // Only the frame of the third line is checked, not the text inside it.
  const std::string& maker = lines[2];
  EXPECT_EQ(maker.size(), 54u);
  EXPECT_EQ(maker.substr(0, 3), "** ");
  EXPECT_EQ(maker.substr(52), "**");
}

TEST(UsageTest, UsageRowsAreByteExactWithTheirPaddings) {
  // Each row pairs its text with the width it is padded to with blanks; a width of 0 gives an
  // empty line.
  const std::vector<std::pair<std::string, std::size_t>> rows = {
      {"Befehlsformat: ", 15},
      {"PORTALSHUTTLE.EXE TransferTyp Terminalname vonDatei nachDatei [Flag]", 68},
      {"", 0},
      {"TransferTyp  = UPL (Upload), DNL (Download) einer Datei", 88},
      {"Terminalname = Name des Terminals, z.B. VI_ZOZ_EDU", 88},
      {"vonDatei     = Bei Upload: von Terminal-Datei, z.B. Bewegungsdaten.dta", 88},
      {"               Bei Download: von Server-Datei, z.B. C:\\...\\Leser.dta", 86},
      {"nachDatei    = Bei Upload: speichern als Server-Datei, z.B. C:\\...\\Bewegungsdaten.dta",
       86},
      {"               Bei Download: nach Terminal-Datei, z.B. Leser.dta", 88},
      {"Flag         = Bei Upload: Loeschen der Terminal-Datei nach", 88},
      {"               erfolgreicher Uebertragung -> 1", 88},
      {"", 0},
      {"Beispiel:", 9},
      {"PORTALSHUTTLE.EXE DNL VI_ZOZ_EDU AdminQV.VI_ZOZ_EDU.Leser.dta Leser.dta", 92},
      {"PORTALSHUTTLE.EXE UPL VI_ZOZ_EDU Bewegungsdaten.dta C:\\...\\Bewegungsdaten.dta 1", 90},
      {"", 0},
  };
  std::string expected_usage;
  for (const auto& [text, length] : rows) {
    expected_usage += text + std::string(length - text.size(), ' ') + "\n";
  }
  const std::string text = BannerAndUsageText();
  // The leading empty line is 1 byte, each of the eight frame lines is 54 characters plus a line
  // feed, and the trailing empty line is 1 byte: 1 + 440 + 1 = 442.
  const std::size_t banner_size = 1 + 8 * 55 + 1;
  ASSERT_EQ(text.size(), banner_size + expected_usage.size());
  EXPECT_EQ(text.substr(banner_size), expected_usage);
}

}  // namespace
}  // namespace ps
