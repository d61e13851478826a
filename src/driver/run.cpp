#include "driver/run.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "common/text.h"
#include "driver/arguments.h"
#include "driver/command_script.h"
#include "driver/run_report.h"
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
    return ProbeTerminal(terminal_name, debug_output, **socket, EchoProbeOptions{});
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

RunRequest RequestOf(const TDataModule1& module, const std::string& transfer_typ) {
  return {transfer_typ, module.TerminalName, module.SourceFile, module.TargetFile};
}

// The script into the module. False when the download's server file cannot be sent: then the run
// ends at once, and `built` tells why.
bool PrepareScript(TDataModule1& module, const std::string& transfer_typ,
                   std::vector<std::string>& script, const RunServices& services,
                   ScriptResult& built) {
  if (module.DebugOutput) Print("Befehlsfolge festlegen.\n");
  FixedSeedRandom random;  // one run per process: every run draws the same numbers
  built = BuildCommandScript({transfer_typ, module.SourceFile, module.TargetFile, module.DeleteFlag,
                              services.local_time()},
                             random);
  if (built.source_file_missing) return false;
  script = std::move(built.script);
  module.CurrentLine = built.download_begin_line;
  module.Source = std::move(built.source);
  return true;
}

// The echo probe and the exchange; returns why the probe failed, empty when it did not.
std::string Transfer(TDataModule1& module, const RunServices& services) {
  if (module.DebugOutput) Print("Start Transfer\n");
  module.StatusText = "NULL";
  std::fflush(stdout);
  std::string probe_failure = services.exec_ping(module.TerminalName, module.DebugOutput);
  if (probe_failure.empty()) {
    RunExchange(module, services.terminal_port);
  } else {
    if (module.DebugOutput) Print("ERROR 999 Terminal nicht erreichbar\n");
    module.StatusText = "ExecPing nicht erfolgreich.";
    module.ResultCode = 99;
  }
  if (module.DebugOutput) Print("Ende Transfer\n");
  return probe_failure;
}

}  // namespace

int RunTransfer(const std::vector<std::string>& args, const RunServices& services) {
  TDataModule1 module;
  module.ResultCode = 0;
  const std::string transfer_typ = args.size() > 1 ? args[1] : std::string();
  std::vector<std::string> script;
  module.CommandScript = &script;
  // What the report on stderr says should the run fail: the status, unless more is known.
  std::string failure;

  if (!ArgumentsFit(args)) {
    Print(BannerAndUsageText());
    module.ResultCode = 99;
    failure = "wrong arguments: " + WrongArgumentsReason(args) + " (usage on stdout)";
  } else if (const auto refused = ArgumentWithControlByte(args)) {
    TakeArguments(module, args);
    module.StatusText = ControlByteStatus(*refused);
    module.ResultCode = 99;
    failure = TransferFailure(RequestOf(module, transfer_typ),
                              "argument " + *refused +
                                  " holds a control byte (shown as ?); nothing was sent to the "
                                  "terminal");
  } else {
    TakeArguments(module, args);
    services.open_probe();
    ScriptResult built;
    if (!PrepareScript(module, transfer_typ, script, services, built)) {
      std::fflush(stdout);
      ReportOnStderr(TransferFailure(RequestOf(module, transfer_typ),
                                     "the server file is missing or no regular file (" +
                                         built.source_problem + "); nothing is journaled"));
      return -1;
    }
    const std::string probe_failure = Transfer(module, services);
    failure = TransferFailure(RequestOf(module, transfer_typ),
                              probe_failure.empty() ? module.StatusText : probe_failure);
  }

  // The probe gave up the capabilities once its socket was open; a run that never reached the
  // probe must not meet the ODBC driver with them either.
  GiveUpPrivileges();
  std::fflush(stdout);
  if (module.ResultCode != 0) ReportOnStderr(failure);
  if (!services.settings_file_exists(services.settings_path)) {
    Print("Konvertierte Ini-Datei nicht gefunden");
    std::fflush(stdout);
    ReportOnStderr("settings file " +
                   MaskControlBytes(AbsoluteSettingsPath(services.settings_path)) +
                   " not found: no journal row, exit code 99" +
                   (module.ResultCode == 0 ? " (the transfer itself succeeded)" : ""));
    return 99;
  }
  services.write_journal({transfer_typ, module.TerminalName, module.SourceFile, module.TargetFile,
                          module.StatusText, module.DebugOutput},
                         services.settings_path);
  Print(module.StatusText + "\n");
  std::fflush(stdout);
  return module.ResultCode;
}

}  // namespace ps
