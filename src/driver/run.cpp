#include "driver/run.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "common/text.h"
#include "driver/arguments.h"
#include "driver/command_script.h"
#include "driver/usage.h"
#include "probe/echo_probe.h"
#include "probe/privilege.h"
#include "session/data_module.h"
#include "settings/ini_reader.h"

namespace ps {

namespace {

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Delivers the session's events until it has ended the exchange, sleeping in between until the
// connection or the reply timer has something to deliver. An exchange left with nothing that could
// still deliver an event is over as well; the caller judges it incomplete.
void WaitForExchangeEnd(TDataModule1& module) {
  while (!module.ExchangeEnded()) {
    Application().PumpEvents();
    if (module.ExchangeEnded()) break;
    if (!Application().WaitForNextEvent()) break;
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
  // The socket outlives the call that opens it; the probe uses it later in the same run.
  auto socket = std::make_shared<std::unique_ptr<IcmpEchoSocket>>();
  services.open_probe = [socket] { *socket = OpenEchoSocket(EchoProbeOptions{}.socket_kind); };
  services.exec_ping = [socket](const std::string& terminal_name, bool debug_output) {
    return ExecPing(terminal_name, debug_output, **socket, EchoProbeOptions{});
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

namespace {

void TakeArguments(TDataModule1& module, const std::vector<std::string>& args) {
  module.TerminalName = args[2];
  module.SourceFile = args[3];
  module.TargetFile = args[4];
  if (EqualsIgnoringCase(args[1], "UPL")) module.DeleteFlag = args[5];
  module.DebugOutput = DebugSwitchGiven(args);
}

void RefuseArgument(TDataModule1& module, const std::string& argument_name) {
  std::fprintf(stderr, "%s: argument %s holds a control byte; nothing was sent to the terminal\n",
               Application().Title().c_str(), argument_name.c_str());
  module.StatusText = ControlByteStatus(argument_name);
  module.ResultCode = 99;
}

// The script, the echo probe and the exchange. False when the download's server file does not
// exist: then the run ends at once.
bool Transfer(TDataModule1& module, const std::string& transfer_typ,
              std::vector<std::string>& script, const RunServices& services) {
  if (module.DebugOutput) Print("Befehlsfolge festlegen.\n");
  FixedSeedRandom random;  // one run per process: every run draws the same numbers
  ScriptResult built = BuildCommandScript({transfer_typ, module.SourceFile, module.TargetFile,
                                           module.DeleteFlag, services.local_time()},
                                          random);
  if (built.source_file_missing) return false;
  script = std::move(built.script);
  module.CurrentLine = built.download_begin_line;
  module.Source = std::move(built.source);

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
  return true;
}

}  // namespace

int RunTransfer(const std::vector<std::string>& args, const RunServices& services) {
  TDataModule1 module;
  module.ResultCode = 0;
  const std::string transfer_typ = args.size() > 1 ? args[1] : std::string();
  std::vector<std::string> script;
  module.CommandScript = &script;

  if (!ArgumentsFit(args)) {
    Print(BannerAndUsageText());
    module.ResultCode = 99;
  } else if (const auto refused = ArgumentWithControlByte(args)) {
    TakeArguments(module, args);
    RefuseArgument(module, *refused);
  } else {
    TakeArguments(module, args);
    services.open_probe();
    if (!Transfer(module, transfer_typ, script, services)) {
      std::fflush(stdout);
      return -1;
    }
  }

  // The probe gave up the capabilities once its socket was open; a run that never reached the
  // probe must not meet the ODBC driver with them either.
  GiveUpPrivileges();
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
