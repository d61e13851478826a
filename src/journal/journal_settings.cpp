/*
 * Reads the journal database's four settings from the settings file, each by its fixed number.
 */
#include "journal/journal_settings.h"

#include "settings/ini_reader.h"

namespace ps {
namespace {

constexpr long kAliasSetting = 3;
constexpr long kDialectSetting = 11;
constexpr long kUserSetting = 5;
constexpr long kPasswordSetting = 6;

std::string Setting(long number, const std::string& settings_path) {
  return ReadIniValue("", "", number, settings_path).value;
}

}  // namespace

JournalDatabase ReadJournalDatabase(const std::string& settings_path) {
  // The order here must match JournalDatabase's fields, since aggregate initialisation assigns by
  // position.
  return {Setting(kAliasSetting, settings_path), Setting(kDialectSetting, settings_path),
          Setting(kUserSetting, settings_path), Setting(kPasswordSetting, settings_path)};
}

}  // namespace ps
