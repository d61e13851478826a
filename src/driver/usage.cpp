/*
 * Builds the banner and usage text as one string: a star-framed box of captioned rows, then the
 * command format, the argument descriptions and two examples. Box rows go through BoxLine and
 * argument and example rows through Padded, so most rows carry trailing blanks up to a fixed
 * width. The rows are joined with a line feed after each one.
 */
#include "driver/usage.h"

#include <string_view>

namespace ps {

namespace {

// Width of each star row and each box row; for example, BoxLine("") gives "** ", then 49 blanks,
// then "**", 54 characters in all.
constexpr std::size_t kBoxWidth = 54;
// Padded width of the argument rows. Some rows take a width two less, and the example rows take
// their own widths.
constexpr std::size_t kArgumentWidth = 88;

// A box line: "** " + text padded with blanks + "**", 54 characters in all.
std::string BoxLine(std::string_view text) {
  std::string line = "** ";
  line += text;
  // Resizing to 52 characters also truncates: text longer than 49 characters is cut, so the
  // closing "**" always lands at the same column.
  line.resize(kBoxWidth - 2, ' ');
  return line + "**";
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string line(text);
  // Padded never shortens, so a row longer than `width` keeps its full length.
  if (line.size() < width) line.resize(width, ' ');
  return line;
}

}  // namespace

std::string BannerAndUsageText() {
  const std::string stars(kBoxWidth, '*');
  const std::string lines[] = {
      "",
      stars,
      BoxLine("Hersteller  : portalshuttle-Entwicklerteam"),
      BoxLine("Projekt     : CHRONARIX"),
      BoxLine("Tool        : PORTALSHUTTLE"),
      BoxLine("Beschreibung:  Transfer von Dateien zwischen"),
      BoxLine("               Terminal und Kolvarenzentrale"),
      BoxLine(""),
      stars,
      "",
      "Befehlsformat: ",
      "PORTALSHUTTLE.EXE TransferTyp Terminalname vonDatei nachDatei [Flag]",
      "",
      Padded("TransferTyp  = UPL (Upload), DNL (Download) einer Datei", kArgumentWidth),
      Padded("Terminalname = Name des Terminals, z.B. VI_ZOZ_EDU", kArgumentWidth),
      Padded("vonDatei     = Bei Upload: von Terminal-Datei, z.B. Bewegungsdaten.dta",
             kArgumentWidth),
      // Two rows are two characters shorter than their neighbours; scripts may compare the text.
      Padded("               Bei Download: von Server-Datei, z.B. C:\\...\\Leser.dta",
             kArgumentWidth - 2),
      Padded(
          "nachDatei    = Bei Upload: speichern als Server-Datei, z.B. C:\\...\\Bewegungsdaten.dta",
          kArgumentWidth - 2),
      Padded("               Bei Download: nach Terminal-Datei, z.B. Leser.dta", kArgumentWidth),
      Padded("Flag         = Bei Upload: Loeschen der Terminal-Datei nach", kArgumentWidth),
      Padded("               erfolgreicher Uebertragung -> 1", kArgumentWidth),
      "",
      "Beispiel:",
      Padded("PORTALSHUTTLE.EXE DNL VI_ZOZ_EDU AdminQV.VI_ZOZ_EDU.Leser.dta Leser.dta", 92),
      Padded("PORTALSHUTTLE.EXE UPL VI_ZOZ_EDU Bewegungsdaten.dta C:\\...\\Bewegungsdaten.dta 1",
             90),
      "",
  };
  std::string text;
  // Every row gets its line feed, the empty rows included, so the text opens with a blank line.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace ps
