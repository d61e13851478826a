// The download step of the session: send exactly the announced bytes of the server file in paced
// 512-byte blocks with a running CRC, and complete the end line with the CRC text. A file that
// grew since it was announced is cut at the announced size; one that shrank ends the run.
#include <cerrno>
#include <chrono>
#include <cstring>

#include "checksum/crc16.h"
#include "session/data_module.h"
#include "session/progress.h"
#include "session/script_line.h"
#include "session/send_all.h"

namespace ps {

namespace {

constexpr std::size_t kBlockSize = 512;
constexpr auto kBlockPause = std::chrono::milliseconds(10);

}  // namespace

bool TDataModule1::SendSourceFile(const std::string& file_name, TCustomWinSocket* Socket) {
  const auto fail = [&](const std::string& reason) {
    const std::string status = "Datei \"" + file_name + "\" nicht gesendet: " + reason;
    FailFileStep(status, "ERROR: " + status);
    return false;
  };
  const DownloadSource file = Source ? std::move(*Source) : DownloadSource::Open(file_name);
  Source.reset();
  if (file.Descriptor() < 0) return fail(file.Problem());

  const std::uint64_t size = file.Size();
  TransferProgress progress("Senden \"" + file_name + "\"", size);
  RateFloor floor(clock_, size);
  std::uint64_t sent = 0;
  std::uint16_t crc = 0;
  char block[kBlockSize];
  for (;;) {
    // The last block is the one shorter than 512 bytes, the empty one included.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - sent));
    const ssize_t n = wanted == 0 ? 0 : file.ReadAt(sent, block, wanted);
    if (n < 0) return fail(std::strerror(errno));
    if (static_cast<std::size_t>(n) < wanted) {
      return fail("Datei ist k\xFCrzer als angek\xFCndigt (" + std::to_string(sent + n) + " von " +
                  std::to_string(size) + " Bytes)");
    }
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

  AppendCrcToDownloadEnd(*CommandScript, static_cast<std::size_t>(ScriptIndex), CrcText(crc));
  return true;
}

}  // namespace ps
