// The upload step of the session: collect the terminal's reply to UPLOADFILE, check it and store
// the file, or end the run with a status that says why not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "common/text.h"
#include "session/data_module.h"
#include "session/progress.h"
#include "session/safe_file.h"
#include "session/upload.h"
#include "session/upload_deadline.h"

namespace ps {

namespace {

constexpr const char* kCheckFailed =
    "ERROR: Erhaltene L\xE4nge oder CRC stimmt nicht mit Daten \xFC"
    "berein";

enum class Collected { kComplete, kMalformed, kClosed, kSilent };

// Room for the whole reply once its length is known, so that growing it never holds two copies.
void ReserveForBody(std::string& reply, std::uint64_t declared_length) {
  constexpr std::uint64_t kFraming = 64 * 1024;
  // The terminal's word alone claims no more than 1 GiB up front; a longer reply grows as its
  // data arrives.
  constexpr std::uint64_t kLargestReservation = std::uint64_t{1} << 30;
  declared_length = std::min(declared_length, kLargestReservation);
  try {
    reply.reserve(reply.size() + static_cast<std::size_t>(declared_length + kFraming));
  } catch (const std::bad_alloc&) {
    // Growing step by step still works; only the peak is higher.
  }
}

// Appends to `reply` until it is complete, can never pass the check, the connection closes, or
// the terminal falls silent or below the rate floor. Sleeps until data arrives or that deadline.
Collected CollectUploadReply(TCustomWinSocket& socket, std::string& reply,
                             UploadCollector& collector, TransferProgress& progress,
                             UploadDeadline& deadline) {
  bool reserved = false;
  for (;;) {
    switch (collector.Update(reply)) {
      case UploadCollector::State::kComplete:
        return Collected::kComplete;
      case UploadCollector::State::kMalformed:
        return Collected::kMalformed;
      case UploadCollector::State::kCollecting:
        break;
    }
    if (!reserved && collector.DeclaredLength()) {
      ReserveForBody(reply, *collector.DeclaredLength());
      progress.SetTotal(*collector.DeclaredLength());
      deadline.ExpectBody(*collector.DeclaredLength() + UploadCollector::kEndSlack -
                          (reply.size() - *collector.BodyOffset()));
      reserved = true;
    }
    if (collector.BodyOffset()) progress.Update(reply.size() - *collector.BodyOffset());
    const auto left = deadline.Remaining();
    if (left <= MonotonicClock::duration::zero()) return Collected::kSilent;
    if (!socket.WaitReadable(std::chrono::ceil<std::chrono::milliseconds>(left))) {
      if (!socket.SocketOpen()) return Collected::kClosed;
      continue;
    }
    // Readable without data: the end of the stream.
    const std::size_t arrived = socket.AppendAvailableText(reply);
    if (arrived == 0) return Collected::kClosed;
    deadline.Arrived(arrived);
  }
}

}  // namespace

void TDataModule1::ReceiveUploadedFile(TCustomWinSocket* Socket) {
  UploadCollector collector;
  Collected collected;
  {
    TransferProgress progress("Empfang \"" + TargetFile + "\"", 0);
    UploadDeadline deadline(clock_);
    collected = CollectUploadReply(*Socket, ReplyText, collector, progress, deadline);
  }
  if (DebugOutput) std::printf("Terminalantwort: %s\r\n", LessLastTwo(ReplyText).c_str());

  if (collected == Collected::kSilent) {
    FailFileStep("Terminal Timeout", "ERROR: Terminal Timeout");
    return;
  }
  const UploadCheck check =
      collected == Collected::kComplete ? collector.Check(ReplyText) : UploadCheck{};
  if (!check.good) {
    if (DebugOutput) std::printf("%s\r\n", kCheckFailed);
    FailFileStep(kCheckFailed, kCheckFailed);
    return;
  }
  const std::string error = ReplaceFileDurably(TargetFile, check.body);
  if (!error.empty()) {
    const std::string status = "Datei \"" + TargetFile + "\" nicht gespeichert: " + error;
    FailFileStep(status, "ERROR: " + status);
    return;
  }
  StatusText = "Datei \"" + TargetFile + "\" erfolgreich empfangen und gespeichert";
  ResultCode = 0;
}

}  // namespace ps
