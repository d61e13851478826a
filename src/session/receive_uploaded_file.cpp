// The upload step of the session: collect the terminal's reply to UPLOADFILE straight into the
// replacement of the target file, check it and store the file, or end the run with a status that
// says why not. Afterwards ReplyText holds the reply's first line and its end from "END " on; the
// body itself is never held in memory.
#include <chrono>
#include <cstdio>
#include <optional>

#include "session/data_module.h"
#include "session/progress.h"
#include "session/upload_deadline.h"
#include "session/upload_receiver.h"

namespace ps {

namespace {

constexpr const char* kCheckFailed =
    "ERROR: Erhaltene L\xE4nge oder CRC stimmt nicht mit Daten \xFC"
    "berein";

enum class Collected { kComplete, kMalformed, kClosed, kSilent, kStoreFailed };

// What the receiver made of the last piece, or nothing while the reply goes on.
std::optional<Collected> Judge(UploadReceiver::Outcome outcome) {
  switch (outcome) {
    case UploadReceiver::Outcome::kComplete:
      return Collected::kComplete;
    case UploadReceiver::Outcome::kMalformed:
      return Collected::kMalformed;
    case UploadReceiver::Outcome::kStoreFailed:
      return Collected::kStoreFailed;
    case UploadReceiver::Outcome::kCollecting:
      break;
  }
  return std::nullopt;
}

// Hands `piece` (on entry the reply's first part) and every further piece to `receiver` until the
// reply is complete, can never pass the check or cannot be stored, the connection closes, or the
// terminal falls silent or below the rate floor. Sleeps until data arrives or that deadline;
// `piece` is reused for every receive, so it holds one piece at a time.
Collected CollectUploadReply(TCustomWinSocket& socket, std::string& piece, UploadReceiver& receiver,
                             TransferProgress& progress, UploadDeadline& deadline) {
  bool sized = false;
  for (;;) {
    if (const std::optional<Collected> end = Judge(receiver.Take(piece))) return *end;
    const UploadScanner& scanner = receiver.Scanner();
    if (!sized && scanner.DeclaredLength()) {
      progress.SetTotal(*scanner.DeclaredLength());
      deadline.ExpectBody(*scanner.DeclaredLength() + UploadScanner::kEndSlack -
                          (scanner.Seen() - *scanner.BodyOffset()));
      sized = true;
    }
    if (scanner.BodyOffset()) progress.Update(scanner.Seen() - *scanner.BodyOffset());
    piece.clear();
    const auto left = deadline.Remaining();
    if (left <= MonotonicClock::duration::zero()) return Collected::kSilent;
    if (!socket.WaitReadable(std::chrono::ceil<std::chrono::milliseconds>(left))) {
      if (!socket.SocketOpen()) return Collected::kClosed;
      continue;
    }
    // Readable without data: the end of the stream.
    const std::size_t arrived = socket.AppendAvailableText(piece);
    if (arrived == 0) return Collected::kClosed;
    deadline.Arrived(arrived);
  }
}

}  // namespace

void TDataModule1::ReceiveUploadedFile(TCustomWinSocket* Socket) {
  const auto fail_storing = [&](const std::string& reason) {
    const std::string status = "Datei \"" + TargetFile + "\" nicht gespeichert: " + reason;
    FailFileStep(status, "ERROR: " + status);
  };
  UploadReceiver receiver;
  // The target and its folder are judged before a byte of the body is taken.
  if (const std::string error = receiver.Open(TargetFile); !error.empty()) {
    fail_storing(error);
    return;
  }
  Collected collected;
  {
    std::string piece = std::move(ReplyText);
    TransferProgress progress("Empfang \"" + TargetFile + "\"", 0);
    UploadDeadline deadline(clock_);
    collected = CollectUploadReply(*Socket, piece, receiver, progress, deadline);
  }
  if (DebugOutput) {
    std::printf("Terminalantwort: ");
    receiver.WriteTranscript(stdout);
    std::printf("\r\n");
  }
  ReplyText = receiver.Scanner().Head() + receiver.Scanner().EndText();

  if (collected == Collected::kSilent) {
    FailFileStep("Terminal Timeout", "ERROR: Terminal Timeout");
    return;
  }
  if (collected == Collected::kStoreFailed) {
    fail_storing(receiver.StoreError());
    return;
  }
  if (collected != Collected::kComplete || !receiver.Scanner().Good()) {
    if (DebugOutput) std::printf("%s\r\n", kCheckFailed);
    FailFileStep(kCheckFailed, kCheckFailed);
    return;
  }
  if (const std::string error = receiver.Store(); !error.empty()) {
    fail_storing(error);
    return;
  }
  StatusText = "Datei \"" + TargetFile + "\" erfolgreich empfangen und gespeichert";
  ResultCode = 0;
}

}  // namespace ps
