// The session against an arbitrary terminal: up to 64 reply chunks, each after a silence or a
// receive that runs out of memory, then a close or silence for good, played by the tests' scripted
// connection on a manual clock into the real handlers for an upload (with or without deletion) or a
// download. The connection may take few bytes per send or refuse every other send. Beyond not
// crashing, a run must
//  - end, whatever the terminal does, with its reply timer running whenever it waits for a reply;
//  - never wait on the terminal longer than the limits allow: no stretch of the clock without the
//    terminal sending, taking or closing exceeds 60 s, and the whole run stays within what the
//    greeting, the command lines and the rate floor grant for the bytes the terminal sent;
//  - never ask the terminal to delete a file that is not stored;
//  - leave nothing but a completely stored target in the target's folder (no temporary file),
//    store only a body the terminal sent before "250 END" and the body's CRC after "END ", and have
//    the file of an upload it reports done;
//  - send a download's bytes and CRC exactly.
// Silences cost no real time: the clock only moves when the terminal's script says so.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "driver/command_script.h"
#include "host/application.h"
#include "property.h"
#include "session/data_module.h"
#include "session/rate_floor.h"
#include "support/manual_clock.h"
#include "support/scripted_connection.h"

namespace {

using namespace std::chrono_literals;
using ps::fuzz::Require;
using ps::testing::ManualClock;
using ps::testing::ScriptedConnection;
using Duration = ScriptedConnection::Duration;

constexpr std::size_t kMaxChunks = 64;
// More than one event per scripted step plus the timer that ends the run.
constexpr int kMaxEvents = 2 * kMaxChunks + 8;

// A folder of its own on tmpfs when there is one, so storing uploads costs no disk flushes.
struct Workspace {
  std::string folder;
  std::vector<std::string> sources;  // server files of 0, 1, 511, 512 and 1300 bytes
  std::string target;
};
Workspace* workspace = nullptr;

std::string MakeFolder() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/portalshuttle-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  Require(false, "no temporary folder");
  return {};
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  Require(dir != nullptr, "cannot list the workspace");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string CrcTextOf(const std::string& bytes) {
  return ps::CrcText(ps::Crc16(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

// What comes before a chunk: nothing, the edges of the greeting's and the 60 s limits, up to
// 76.2 s of silence in steps of 0.3 s, or (255) a receive that runs out of memory.
constexpr std::uint8_t kOutOfMemory = 255;

void Before(ScriptedConnection& terminal, std::uint8_t pick) {
  constexpr std::array<Duration, 5> kEdges = {Duration::zero(), 4999ms, 5s, 59999ms, 60s};
  if (pick == kOutOfMemory) {
    terminal.RunOutOfMemory();
    return;
  }
  const Duration silence = pick < kEdges.size() ? kEdges[pick] : pick * Duration(300ms);
  if (silence > Duration::zero()) terminal.Silence(silence);
}

// What the limits grant a whole run: 5 s for the greeting; for each command line 60 s to be
// taken and 60 s for its reply; while an upload reply arrives, 60 s for each 16 KiB the terminal
// sent, and one window more for the rest.
Duration Allowance(std::size_t lines, std::size_t bytes_sent) {
  const auto windows = bytes_sent / ps::RateFloor::kLeastBytes + 1;
  return Duration(5s) + lines * Duration(120s) + windows * Duration(ps::RateFloor::kWindow);
}

// The bytes after the begin line must be the whole file, then the end line with its CRC text.
void CheckSentDownload(const std::string& written, const std::string& source) {
  Require(FolderEntries(workspace->folder).size() == workspace->sources.size(),
          "a download left a file in the server's folder");
  const std::size_t end_line = written.find("DOWNLOADFILE END ");
  if (end_line == std::string::npos) return;
  const std::size_t begin_line = written.find("DOWNLOADFILE BEGIN ");
  Require(begin_line != std::string::npos && begin_line < end_line, "end line without begin");
  const std::size_t body = written.find("\r\n", begin_line) + 2;
  const std::string contents = ReadWhole(source);
  Require(written.compare(body, end_line - body, contents) == 0, "sent bytes differ from the file");
  Require(written.compare(end_line, std::string::npos,
                          "DOWNLOADFILE END " + CrcTextOf(contents) + "\r\n") == 0,
          "end line does not carry the file's CRC");
}

// An upload may leave only a completely stored target, holding a body the terminal sent right
// before a "250 END" and followed by "END " and its CRC text (the first of each marks the end;
// they need not be one line), and the delete command only after it.
void CheckStoredUpload(const ps::TDataModule1& module, const std::string& written,
                       const std::string& terminal_sent) {
  const std::vector<std::string> entries = FolderEntries(workspace->folder);
  const bool stored = ::access(workspace->target.c_str(), F_OK) == 0;
  Require(entries.size() == workspace->sources.size() + (stored ? 1 : 0),
          "a temporary or half-written file was left");
  if (stored) {
    const std::string body = ReadWhole(workspace->target);
    Require(body.find('\0') == std::string::npos, "a stored body holds a zero byte");
    // Without any "250 END" the body is empty, and so may be the stored file.
    const std::size_t at = body.empty() ? 0 : terminal_sent.find(body + "250 END");
    Require(at != std::string::npos, "stored file is no body the terminal sent before \"250 END\"");
    Require(terminal_sent.find("END " + CrcTextOf(body), at + body.size()) != std::string::npos,
            "stored file's CRC text does not follow it after \"END \"");
  }
  if (written.find("DELETEFILE") != std::string::npos) {
    Require(stored, "delete sent for a file that was not stored");
  }
  if (module.ResultCode == 0 && module.ScriptCompleted()) {
    Require(stored, "upload reported done without its file");
  }
}

bool Over(const ps::TDataModule1& module) {
  return module.ExchangeEnded() || module.ScriptCompleted() || module.ResultCode != 0;
}

// Delivers the session's events as the event loop would: each reply step is a read event, the
// close a read event followed by the disconnect, and a silence lets the clock run to the reply
// timer, which must then end the run.
void Play(ps::TApplication& app, ps::TDataModule1& module, ScriptedConnection& terminal) {
  module.ClientSocket1Connect(nullptr, &terminal);
  for (int event = 0; event < kMaxEvents && !Over(module); ++event) {
    Require(module.Timer1->Enabled(), "the session waits for the terminal without a reply timer");
    // The timer was armed by the last handler, and the clock has not moved since.
    if (terminal.WaitReadable(std::chrono::milliseconds(module.Timer1->Interval()))) {
      try {
        module.ClientSocket1Read(nullptr, &terminal);
      } catch (const std::exception&) {
        Require(Over(module), "a handler failed without ending the run");
      }
      if (!terminal.SocketOpen() && !Over(module)) {
        module.ClientSocket1Disconnect(nullptr, &terminal);
      }
    } else {
      app.PumpEvents();
      Require(Over(module), "the reply timer did not end the run at its time");
    }
  }
  Require(Over(module), "the run did not end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ps::fuzz::SilenceStdout();
  workspace = new Workspace;
  workspace->folder = MakeFolder();
  workspace->target = workspace->folder + "/Ziel.dta";
  for (std::size_t size : {0, 1, 511, 512, 1300}) {
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7 + 1);
    const std::string path = workspace->folder + "/Quelle" + std::to_string(size) + ".dta";
    std::ofstream(path, std::ios::binary) << contents;
    workspace->sources.push_back(path);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool download = input.ConsumeBool();
  const bool delete_after = input.ConsumeBool();
  const bool debug = input.ConsumeBool();
  const bool stalls = input.ConsumeBool();
  const int write_limit = input.ConsumeIntegralInRange<int>(0, 600);
  const std::string& source = input.PickValueInArray<const std::string>(
      {workspace->sources[0], workspace->sources[1], workspace->sources[2], workspace->sources[3],
       workspace->sources[4]});
  const bool closes = input.ConsumeBool();

  ManualClock clock;
  ps::TApplication app(clock);
  ScriptedConnection terminal(clock);
  if (write_limit > 0) terminal.AcceptAtMost(static_cast<std::size_t>(write_limit));
  if (stalls) terminal.RefuseEveryOtherSend();
  // A receive always hands out bytes: an empty one would be the end of the stream.
  std::string terminal_sent;
  for (std::size_t chunk = 0; chunk < kMaxChunks && input.remaining_bytes() > 0; ++chunk) {
    Before(terminal, input.ConsumeIntegral<std::uint8_t>());
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    if (!bytes.empty()) terminal.Reply(bytes);
    terminal_sent += bytes;
  }
  if (closes) terminal.Close();

  ps::ScriptRequest request;
  request.transfer_typ = download ? "DNL" : "UPL";
  request.source_file = download ? source : "Quelle.dta";
  request.target_file = download ? "Quelle.dta" : workspace->target;
  request.delete_flag = delete_after ? "1" : "0";
  ps::FixedSeedRandom random;
  ps::ScriptResult built = ps::BuildCommandScript(request, random);
  const std::size_t lines = built.script.size();
  {
    ps::TDataModule1 module(app);
    module.CommandScript = &built.script;
    module.TerminalName = "127.0.0.1";
    module.SourceFile = request.source_file;
    module.TargetFile = request.target_file;
    module.DeleteFlag = request.delete_flag;
    module.DebugOutput = debug;
    module.CurrentLine = built.download_begin_line;
    module.Source = std::move(built.source);
    module.StatusText = "NULL";
    module.Pause = [&clock](std::chrono::milliseconds pause) { clock.Advance(pause); };
    Play(app, module, terminal);

    Require(terminal.LongestQuiet() <= Duration(60s), "waited on a quiet terminal beyond 60 s");
    Require(
        clock.Now() - ps::MonotonicClock::time_point{} <= Allowance(lines, terminal_sent.size()),
        "the run outlasted what its limits grant");
    if (download) {
      CheckSentDownload(terminal.Written(), source);
    } else {
      CheckStoredUpload(module, terminal.Written(), terminal_sent);
    }
  }
  std::remove(workspace->target.c_str());
  return 0;
}
