#include "driver/run.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "common/text.h"
#include "driver/command_script.h"
#include "driver/usage.h"
#include "probe/echo_probe.h"
#include "session/data_module.h"
#include "settings/ini_reader.h"

namespace ps {

namespace {

constexpr auto kPollPass = std::chrono::milliseconds(100);

bool ArgumentsFit(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  const std::string& type = args[1];
  if (EqualsIgnoringCase(type, "DNL")) return args.size() >= 5;
  if (EqualsIgnoringCase(type, "UPL")) return args.size() >= 6;
  return false;
}

bool DebugSwitchGiven(const std::vector<std::string>& args) {
  return (args.size() > 5 && EqualsIgnoringCase(args[5], "/D")) ||
         (args.size() > 6 && EqualsIgnoringCase(args[6], "/D"));
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Polls the session until it has ended the exchange. Each pass delivers what is pending, then
// waits at most 100 ms, less when the connection or the timer has something to deliver.
void WaitForExchangeEnd(TDataModule1& module) {
  while (!module.ExchangeEnded()) {
    Application().PumpEvents();
    if (module.ExchangeEnded()) break;
    Application().WaitForEvents(kPollPass);
  }
}

void RunExchange(TDataModule1& module, int port) {
  try {
    module.ClientSocket1->SetHost(module.TerminalName);
    module.ClientSocket1->SetPort(port);
    module.ClientSocket1->SetActive(true);
    module.ScriptIndex = 0;
    WaitForExchangeEnd(module);
    module.ClientSocket1->SetActive(false);
  } catch (const std::exception& error) {
    // The run goes on to its journal with the session's fields as they stand.
    Application().ReportError(error);
  }
  // An exchange that stopped before the last reply was handled is no success, and its status
  // says so even when an earlier step had set one (a stored upload whose deletion went
  // unconfirmed).
  if (!module.ScriptCompleted() && module.ResultCode == 0) {
    module.ResultCode = 99;
    module.StatusText = "Verbindung vorzeitig beendet";
  }
}

}  // namespace

RunServices RealRunServices() {
  RunServices services;
  services.exec_ping = [](const std::string& terminal_name, bool debug_output) {
    return ExecPing(terminal_name, debug_output);
  };
  services.settings_file_exists = SettingsFileExists;
  services.write_journal = [](const JournalEntry& entry, const std::string& settings_path) {
    WriteJournal(entry, settings_path);
  };
  services.local_time = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
  services.settings_path = kSettingsFile;
  return services;
}

int RunTransfer(const std::vector<std::string>& args, const RunServices& services) {
  TDataModule1 module;
  module.ResultCode = 0;
  const std::string transfer_typ = args.size() > 1 ? args[1] : std::string();
  std::vector<std::string> script;
  module.CommandScript = &script;

  if (!ArgumentsFit(args)) {
    Print(BannerAndUsageText());
    module.ResultCode = 99;
  } else {
    const bool upload = EqualsIgnoringCase(transfer_typ, "UPL");
    module.TerminalName = args[2];
    module.SourceFile = args[3];
    module.TargetFile = args[4];
    if (upload) module.DeleteFlag = args[5];
    module.DebugOutput = DebugSwitchGiven(args);

    if (module.DebugOutput) Print("Befehlsfolge festlegen.\n");
    FixedSeedRandom random;  // one run per process: every run draws the same numbers
    ScriptResult built = BuildCommandScript({transfer_typ, module.SourceFile, module.TargetFile,
                                             module.DeleteFlag, services.local_time()},
                                            random);
    if (built.SourceFileMissing) {
      std::fflush(stdout);
      return -1;
    }
    script = std::move(built.Script);
    module.CurrentLine = built.DownloadBeginLine;
    module.Source = std::move(built.Source);

    if (module.DebugOutput) Print("Start Transfer\n");
    module.StatusText = "NULL";
    std::fflush(stdout);
    if (services.exec_ping(module.TerminalName, module.DebugOutput)) {
      RunExchange(module, services.terminal_port);
    } else {
      if (module.DebugOutput) Print("ERROR 999 Terminal nicht erreichbar\n");
      module.StatusText = "ExecPing nicht erfolgreich.";
      module.ResultCode = 99;
    }
    if (module.DebugOutput) Print("Ende Transfer\n");
  }

  if (!services.settings_file_exists(services.settings_path)) {
    Print("Konvertierte Ini-Datei nicht gefunden");
    std::fflush(stdout);
    return 99;
  }
  std::fflush(stdout);
  services.write_journal({transfer_typ, module.TerminalName, module.SourceFile, module.TargetFile,
                          module.StatusText, module.DebugOutput},
                         services.settings_path);
  Print(module.StatusText + "\n");
  std::fflush(stdout);
  return module.ResultCode;
}

}  // namespace ps
