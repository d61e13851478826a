// The session against an arbitrary terminal: any sequence of reply chunks, fed through a scripted
// connection into the real handlers for an upload (with or without deletion) or a download. Beyond
// not crashing, a run must never ask the terminal to delete a file that is not stored, must leave
// nothing half-written, and must send a download's bytes and CRC exactly.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "driver/command_script.h"
#include "host/client_socket.h"
#include "property.h"
#include "session/data_module.h"

namespace {

using ps::fuzz::Require;

// The terminal's side: hands out one chunk per receive and ends the stream after the last; takes
// at most `write_limit` bytes per send and, when `stalls` is set, refuses every other send.
class ScriptedConnection : public ps::TCustomWinSocket {
 public:
  ScriptedConnection(std::vector<std::string> chunks, int write_limit, bool stalls)
      : chunks_(std::move(chunks)), write_limit_(write_limit), stalls_(stalls) {}

  bool SocketOpen() const override { return open_; }
  std::size_t AppendAvailableText(std::string& text) override {
    if (next_ == chunks_.size()) {
      open_ = false;
      return 0;
    }
    text += chunks_[next_];
    return chunks_[next_++].size();
  }
  int WriteBytes(const void* data, int count) override {
    if (!open_) return 0;
    if (stalls_ && (refused_ = !refused_)) return -1;
    const int accepted = write_limit_ > 0 && count > write_limit_ ? write_limit_ : count;
    written_.append(static_cast<const char*>(data), static_cast<std::size_t>(accepted));
    return accepted;
  }
  bool WaitReadable(std::chrono::milliseconds) override { return true; }
  bool WaitWritable(std::chrono::milliseconds) override { return open_; }

  bool Exhausted() const { return next_ == chunks_.size(); }
  const std::string& Written() const { return written_; }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  int write_limit_;
  bool stalls_;
  bool refused_ = false;
  bool open_ = true;
  std::string written_;
};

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

// The bytes after the begin line must be the whole file, then the end line with its CRC text.
void CheckSentDownload(const std::string& written, const std::string& source) {
  const std::size_t end_line = written.find("DOWNLOADFILE END ");
  if (end_line == std::string::npos) return;
  const std::size_t begin_line = written.find("DOWNLOADFILE BEGIN ");
  Require(begin_line != std::string::npos && begin_line < end_line, "end line without begin");
  const std::size_t body = written.find("\r\n", begin_line) + 2;
  const std::string contents = ReadWhole(source);
  Require(written.compare(body, end_line - body, contents) == 0, "sent bytes differ from the file");
  const std::string crc =
      ps::CrcText(ps::Crc16(contents.data(), static_cast<std::uint32_t>(contents.size())));
  Require(written.compare(end_line, std::string::npos, "DOWNLOADFILE END " + crc + "\r\n") == 0,
          "end line does not carry the file's CRC");
}

// An upload may leave only a completely stored target, and the delete command only after it.
void CheckStoredUpload(const ps::TDataModule1& module, const std::string& written) {
  const std::vector<std::string> entries = FolderEntries(workspace->folder);
  const bool stored = ::access(workspace->target.c_str(), F_OK) == 0;
  Require(entries.size() == workspace->sources.size() + (stored ? 1 : 0),
          "a temporary or half-written file was left");
  if (written.find("DELETEFILE") != std::string::npos) {
    Require(stored, "delete sent for a file that was not stored");
  }
  if (module.ResultCode == 0 && module.ScriptCompleted()) {
    Require(stored, "upload reported done without its file");
  }
}

void Play(ps::TDataModule1& module, ScriptedConnection& connection) {
  module.ClientSocket1Connect(nullptr, &connection);
  while (!module.ExchangeEnded() && !module.ScriptCompleted() && module.ResultCode == 0) {
    if (connection.Exhausted()) {
      module.ClientSocket1Disconnect(nullptr, &connection);
      break;
    }
    try {
      module.ClientSocket1Read(nullptr, &connection);
    } catch (const std::exception&) {
      break;  // the run ends here, as the driver would end it
    }
  }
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
  std::vector<std::string> chunks;
  while (input.remaining_bytes() > 0 && chunks.size() < 64) {
    chunks.push_back(input.ConsumeRandomLengthString(4096));
  }

  ps::ScriptRequest request;
  request.TransferTyp = download ? "DNL" : "UPL";
  request.SourceFile = download ? source : "Quelle.dta";
  request.TargetFile = download ? "Quelle.dta" : workspace->target;
  request.DeleteFlag = delete_after ? "1" : "0";
  ps::FixedSeedRandom random;
  ps::ScriptResult built = ps::BuildCommandScript(request, random);

  ScriptedConnection connection(std::move(chunks), write_limit, stalls);
  {
    ps::TDataModule1 module;
    module.CommandScript = &built.Script;
    module.TerminalName = "127.0.0.1";
    module.SourceFile = request.SourceFile;
    module.TargetFile = request.TargetFile;
    module.DeleteFlag = request.DeleteFlag;
    module.DebugOutput = debug;
    module.CurrentLine = built.DownloadBeginLine;
    module.StatusText = "NULL";
    module.Pause = [](std::chrono::milliseconds) {};
    Play(module, connection);

    if (download) {
      CheckSentDownload(connection.Written(), source);
    } else {
      CheckStoredUpload(module, connection.Written());
    }
  }
  std::remove(workspace->target.c_str());
  return 0;
}
