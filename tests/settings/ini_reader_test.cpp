/*
 * Tests ReadIniValue on a settings file of paired lines: a heading "S;<section>;" followed by an
 * entry "<number>;<key>;<value>". Each test writes the whole file at path_ through the fixture,
 * then looks records up. Each lookup reads the file again and returns the first record the lookup
 * accepts, as section, key, number and value. Lookups with empty section and key find records by
 * number, but a record with an empty key or section is accepted as well. The cases pin down field
 * splitting, CR handling, per-line and per-field length caps, and empty results for a missing or
 * empty file.
 */
#include "settings/ini_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

class IniReaderTest : public ::testing::Test {
 protected:
  // std::ofstream truncates, so every Write replaces the one file rather than adding to it.
  void Write(const std::string& bytes) { temp_.File("96499", bytes); }

  // Looks up by number the way the journal does: empty section and key.
  std::string ValueOf(long number) { return ReadIniValue("", "", number, path_).value; }

  // temp_ is declared before dir_ and path_, and members are built in declaration order, so the
  // folder exists before dir_ reads its path.
  ps::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
  const std::string path_ = (dir_ / "96499").string();
};

TEST_F(IniReaderTest, FindsTheJournalSettingsInAnyRecordOrder) {
  // The lookup number is found whatever order the sections and records come in.
  Write(
      "S;Datenbank;\n6;Passwort;geheim\n"
      "S;Dialekt;\n11;Dialekt;MYSQL\n"
      "S;Datenbank;\n3;Alias;JOURNAL\n"
      "S;Benutzer;\n5;User;journal\n");
  EXPECT_EQ(ValueOf(3), "JOURNAL");
  EXPECT_EQ(ValueOf(11), "MYSQL");
  EXPECT_EQ(ValueOf(5), "journal");
  EXPECT_EQ(ValueOf(6), "geheim");

  const IniRecord record = ReadIniValue("", "", 3, path_);
  EXPECT_EQ(record.section, "Datenbank");
  EXPECT_EQ(record.key, "Alias");
  EXPECT_EQ(record.number, 3);
}

TEST_F(IniReaderTest, CrLfLineEndsGiveTheSameValuesAsLf) {
  const std::string lf = "S;A;\n3;Alias;JOURNAL\nS;B;\n5;User;ich\nS;C;\n6;Pw;a\rb\n";
  Write(lf);
  const std::string alias = ValueOf(3), user = ValueOf(5), pw = ValueOf(6);
  // The same records with CR LF line ends, each CR standing directly before its line feed.
  Write("S;A;\r\n3;Alias;JOURNAL\r\nS;B;\r\n5;User;ich\r\nS;C;\r\n6;Pw;a\rb\r\n");
  EXPECT_EQ(ValueOf(3), alias);
  EXPECT_EQ(ValueOf(5), user);
  // A CR that does not stand before a line feed is an ordinary character.
  EXPECT_EQ(ValueOf(6), pw);
  EXPECT_EQ(pw, "a\rb");
}

TEST_F(IniReaderTest, FirstMatchWinsAndAnEmptyKeyOrSectionMatchesEveryLookup) {
  // Both records carry number 3, and the earlier one is returned.
  Write("S;A;\n3;Alias;first\nS;B;\n3;Alias;second\n");
  EXPECT_EQ(ValueOf(3), "first");

  Write("S;A;\n3;Alias;JOURNAL\nS;B;\n7;;leer\nS;C;\n5;User;ich\n");
  EXPECT_EQ(ValueOf(3), "JOURNAL");
  EXPECT_EQ(ValueOf(5), "leer") << "the empty key ends the lookup at its record";

  // A bare "S" heading gives its record an empty section, so the lookup for 5 stops at the first
  // record, numbered 3.
  Write("S\n3;Alias;JOURNAL\nS;B;\n5;User;ich\n");
  EXPECT_EQ(ValueOf(5), "JOURNAL") << "a heading without two ';' has an empty section";
}

TEST_F(IniReaderTest, EntryFieldsFollowTheSemicolons) {
  struct Case {
    std::string entry;
    long number;
    std::string key;
    std::string value;
  };
  // Expected splits. The number is read from the line's start with leading space and sign allowed,
  // stopping at the first non-digit. It is 0 when none is there. Of the 15-digit number, only the
  // first eleven characters count: 12345678901. With one ';' the key is empty; with none, the
  // whole line is the value. Everything after the second ';' is the value, further semicolons
  // included.
  const Case cases[] = {
      {"5;User;", 5, "User", ""},
      {"5;User;a;b;c", 5, "User", "a;b;c"},
      {"5;nur Wert", 5, "", "nur Wert"},
      {"ganze Zeile", 0, "", "ganze Zeile"},
      {" 12abc;K;v", 12, "K", "v"},
      {"-3;K;v", -3, "K", "v"},
      {";K;v", 0, "K", "v"},
      {"+7 ;K;v", 7, "K", "v"},
      {"123456789012345;K;v", 12345678901, "K", "v"},
  };
  for (const Case& c : cases) {
    Write("S;Sektion;\n" + c.entry + "\n");
    // Section "Sektion" and a lookup number 999 that no entry carries: the record comes back by
    // its section, and its fields can be checked whatever their number.
    const IniRecord record = ReadIniValue("Sektion", "", 999, path_);
    EXPECT_EQ(record.number, c.number) << c.entry;
    EXPECT_EQ(record.key, c.key) << c.entry;
    EXPECT_EQ(record.value, c.value) << c.entry;
  }
}

TEST_F(IniReaderTest, LastLinesWithoutLineEndOrPartner) {
  // The final entry has no line feed and is still read.
  Write("S;A;\n3;Alias;JOURNAL");
  EXPECT_EQ(ValueOf(3), "JOURNAL");

  Write("S;A;\n3;Alias;JOURNAL\n5;User;ich\n");
  EXPECT_EQ(ValueOf(3), "JOURNAL");
  EXPECT_EQ(ValueOf(5), "") << "a lone last line is a heading without entry";
}

TEST_F(IniReaderTest, OverlongLinesAreCutAndShiftThePairing) {
  // A heading of 199 characters plus its line feed: the line feed is read as the next line,
  // which becomes the entry line, and the real entry line becomes the next heading.
  const std::string long_heading = "S;A;" + std::string(195, 'h');
  Write(long_heading + "\n3;Alias;JOURNAL\nS;B;\n5;User;ich\n");
  EXPECT_EQ(ValueOf(3), "") << "the entry line was taken as a heading";
  EXPECT_EQ(ValueOf(5), "");

  // 198 characters and the line feed still fit.
  Write(long_heading.substr(0, 198) + "\n3;Alias;JOURNAL\n");
  EXPECT_EQ(ValueOf(3), "JOURNAL");

  // An entry line with 399 characters before its line feed: the feed alone follows as a heading
  // and pairs with the next line.
  const std::string long_entry = "4;Key;" + std::string(393, 'v');
  Write("S;A;\n" + long_entry + "\nS;B;\n3;Alias;JOURNAL\n");
  const IniRecord shifted = ReadIniValue("", "", 3, path_);
  EXPECT_EQ(shifted.section, "") << "the lone feed was read as a heading";
  EXPECT_EQ(shifted.key, "B") << "the next heading was read as the entry line";
  EXPECT_EQ(shifted.value, "");

  // The rest of a cut entry line is read as a heading of its own.
  Write("S;A;\n4;Key;" + std::string(393, 'v') + "x;Rest;\n3;Alias;JOURNAL\n");
  EXPECT_EQ(ReadIniValue("Rest", "", -1, path_).value, "JOURNAL");
}

TEST_F(IniReaderTest, FieldsAreCappedAt200Characters) {
  const std::string section(250, 's');
  const std::string key(250, 'k');
  const std::string value(300, 'v');
  // The entry line has 2 + 250 + 1 + 140 = 393 characters, below the line cut, so only the
  // 200-character field cap shortens the key. The 190-character section and 140-character value
  // stay whole.
  Write("S;" + section.substr(0, 190) + ";\n5;" + key + ";" + value.substr(0, 140) + "\n");
  IniRecord record = ReadIniValue("", "", 5, path_);
  EXPECT_EQ(record.section, section.substr(0, 190));
  EXPECT_EQ(record.key, key.substr(0, 200));
  EXPECT_EQ(record.value, value.substr(0, 140));

  // A 304-character line also fits; its 300-character value is cut to 200.
  Write("S;A;\n5;K;" + value + "\n");
  EXPECT_EQ(ValueOf(5), value.substr(0, 200));
}

TEST_F(IniReaderTest, EachLookupReadsTheFileAfresh) {
  Write("S;A;\n3;Alias;alt\n");
  EXPECT_EQ(ValueOf(3), "alt");
  Write("S;A;\n3;Alias;neu\n");
  EXPECT_EQ(ValueOf(3), "neu");
}

TEST_F(IniReaderTest, MissingFileGivesAnEmptyRecord) {
  // A missing file yields a record with every field empty and number 0.
  const IniRecord record = ReadIniValue("", "", 3, path_ + ".fehlt");
  EXPECT_EQ(record.value, "");
  EXPECT_EQ(record.key, "");
  EXPECT_EQ(record.section, "");
  EXPECT_EQ(record.number, 0);
}

TEST_F(IniReaderTest, SettingsFileExistsOnlyForRegularFiles) {
  // Nothing has been written to path_ yet.
  EXPECT_FALSE(SettingsFileExists(path_));
  Write("");
  EXPECT_TRUE(SettingsFileExists(path_));
  EXPECT_FALSE(SettingsFileExists(dir_.string()));
  // Lookup number 0 equals the default number of an empty record, yet nothing matches in an empty
  // file.
  EXPECT_EQ(ValueOf(0), "") << "an empty file has no record";
}

}  // namespace
}  // namespace ps
