// The command line: any arguments, with the echo probe, the settings check and the journal
// replaced by recorders. A run must end with 99 or -1 (no terminal answers here), reach the probe
// only with fitting arguments, and journal exactly what it was given, once.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "property.h"

namespace {

using ps::fuzz::Require;

bool SameIgnoringCase(const std::string& text, const char* word) {
  return text.size() == std::char_traits<char>::length(word) &&
         ::strncasecmp(text.c_str(), word, text.size()) == 0;
}

// Stays inside the fuzzer's own folder: a download digests the file its arguments name, and a
// device such as /dev/stdin would never end.
bool NamesFileOutside(const std::string& name) {
  return name.empty() ? false : name[0] == '/' || name.find("..") != std::string::npos;
}

// 0x00-0x1F and 0x7F, written out here rather than taken from the code under test.
bool HoldsControlByte(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A download sends only what it can digest: a file, not a folder.
bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::tm SomeLocalTime(FuzzedDataProvider& input) {
  std::tm time{};
  time.tm_year = input.ConsumeIntegralInRange(70, 8099);  // 1970 to 9999
  time.tm_mon = input.ConsumeIntegralInRange(0, 11);
  time.tm_mday = input.ConsumeIntegralInRange(1, 31);
  time.tm_hour = input.ConsumeIntegralInRange(0, 23);
  time.tm_min = input.ConsumeIntegralInRange(0, 59);
  time.tm_sec = input.ConsumeIntegralInRange(0, 60);
  return time;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ps::fuzz::SilenceStdout();
  char folder[] = "/tmp/portalshuttle-fuzz-args-XXXXXX";
  Require(::mkdtemp(folder) != nullptr && ::chdir(folder) == 0, "no folder of its own");
  std::ofstream("Leser.dta", std::ios::binary) << "Leser\r\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::tm local_time = SomeLocalTime(input);
  const bool settings_exist = input.ConsumeBool();
  std::vector<std::string> args{"portalshuttle"};
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 7);
  while (args.size() <= count) args.push_back(input.ConsumeRandomLengthString(48));
  if (args.size() > 3 && NamesFileOutside(args[3])) return -1;  // not worth keeping

  int probe_sockets = 0;
  int pings = 0;
  int journal_rows = 0;
  ps::JournalEntry journaled;
  ps::RunServices services;
  services.open_probe = [&] {
    Require(pings == 0 && journal_rows == 0, "probe socket opened after the probe or journal");
    ++probe_sockets;
  };
  services.exec_ping = [&](const std::string& terminal, bool) {
    Require(probe_sockets == 1, "probe without its socket");
    ++pings;
    Require(terminal == args[2], "probe went to another terminal");
    return std::string("no echo reply");
  };
  services.settings_file_exists = [&](const std::string&) { return settings_exist; };
  services.write_journal = [&](const ps::JournalEntry& entry, const std::string&) {
    ++journal_rows;
    journaled = entry;
  };
  services.local_time = [&] { return local_time; };
  services.settings_path = "settings";

  const int result = ps::RunTransfer(args, services);

  const std::string type = args.size() > 1 ? args[1] : std::string();
  const bool fits = (SameIgnoringCase(type, "DNL") && args.size() >= 5) ||
                    (SameIgnoringCase(type, "UPL") && args.size() >= 6);
  const bool refused =
      fits && (HoldsControlByte(args[2]) || HoldsControlByte(args[3]) || HoldsControlByte(args[4]));
  const bool goes_on = fits && !refused;
  Require(result == 99 || result == -1, "a run without a terminal ended otherwise than 99 or -1");
  const bool download = fits && SameIgnoringCase(type, "DNL");
  Require((result == -1) == (download && !refused && !IsFile(args[3])),
          "-1 is not the answer to exactly a download of no file");
  if (result == -1) {
    Require(pings == 0 && journal_rows == 0, "a missing download file went on");
    return 0;
  }
  Require(pings == (goes_on ? 1 : 0), "probe reached with unfitting arguments, or not at all");
  Require(journal_rows == (settings_exist ? 1 : 0), "journal rows differ from one per run");
  if (journal_rows == 1) {
    Require(journaled.transfer_typ == type, "journaled another transfer type");
    if (fits) {
      Require(journaled.terminal_name == args[2] && journaled.source_file == args[3] &&
                  journaled.target_file == args[4],
              "journaled other names than given");
      const bool debug = (args.size() > 5 && SameIgnoringCase(args[5], "/D")) ||
                         (args.size() > 6 && SameIgnoringCase(args[6], "/D"));
      Require(journaled.debug_output == debug, "/D recognised elsewhere than at 5 or 6");
      const bool status_fits = refused ? journaled.status_text.ends_with(" ein Steuerzeichen")
                                       : journaled.status_text == "ExecPing nicht erfolgreich.";
      Require(status_fits, "status other than the unreached terminal's or the refused name's");
    }
  }
  return 0;
}
