// The download step of the session: send the server file in paced 512-byte blocks with a running
// CRC, and complete the end line with the CRC text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "checksum/crc16.h"
#include "session/data_module.h"
#include "session/progress.h"
#include "session/send_all.h"

namespace ps {

namespace {

constexpr std::size_t kBlockSize = 512;
constexpr auto kBlockPause = std::chrono::milliseconds(10);

class FileHandle {
 public:
  explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsOpen() const { return fd_ >= 0; }

  std::uint64_t Size() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  }

  // Fills `block` up to its size; fewer bytes only at the end of the file. -1 on a read error.
  ssize_t ReadBlock(char* block, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
      const ssize_t n = ::read(fd_, block + filled, size - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
  }

 private:
  int fd_;
};

}  // namespace

bool TDataModule1::SendSourceFile(const std::string& file_name, TCustomWinSocket* Socket) {
  const auto fail = [&](const std::string& reason) {
    const std::string status = "Datei \"" + file_name + "\" nicht gesendet: " + reason;
    FailFileStep(status, "ERROR: " + status);
    return false;
  };
  FileHandle file(file_name);
  if (!file.IsOpen()) return fail(std::strerror(errno));

  TransferProgress progress("Senden \"" + file_name + "\"", file.Size());
  RateFloor floor(clock_, file.Size());
  std::uint64_t sent = 0;
  std::uint16_t crc = 0;
  char block[kBlockSize];
  for (;;) {
    const ssize_t n = file.ReadBlock(block, kBlockSize);
    if (n < 0) return fail(std::strerror(errno));
    crc = Crc16Update(block, static_cast<std::uint32_t>(n), crc);
    switch (SendAll(*Socket, block, static_cast<std::size_t>(n), floor)) {
      case Sent::kAll:
        break;
      case Sent::kClosed:
        return fail("Verbindung geschlossen");
      case Sent::kStalled:
        FailFileStep("Terminal Timeout", "ERROR: Terminal Timeout");
        return false;
    }
    sent += static_cast<std::uint64_t>(n);
    progress.Update(sent);
    Pause(kBlockPause);
    if (static_cast<std::size_t>(n) < kBlockSize) break;
  }

  const std::size_t end_line = static_cast<std::size_t>(ScriptIndex) + 1;
  if (end_line < CommandScript->size()) (*CommandScript)[end_line] += CrcText(crc);
  return true;
}

}  // namespace ps
