#include "session/data_module.h"

#include <cstdio>

#include "common/text.h"
#include "host/errors.h"
#include "session/script_line.h"
#include "session/send_all.h"

namespace ps {

using namespace std::placeholders;

TDataModule1::TDataModule1(TApplication& app)
    : ClientSocket1(std::make_unique<TClientSocket>(app)),
      Timer1(std::make_unique<TTimer>(app)),
      clock_(app.Clock()) {
  ClientSocket1->SetClientType(TClientType::ctNonBlocking);
  ClientSocket1->SetPort(0);
  ClientSocket1->OnConnecting = std::bind(&TDataModule1::ClientSocket1Connecting, this, _1, _2);
  ClientSocket1->OnConnect = std::bind(&TDataModule1::ClientSocket1Connect, this, _1, _2);
  ClientSocket1->OnDisconnect = std::bind(&TDataModule1::ClientSocket1Disconnect, this, _1, _2);
  ClientSocket1->OnRead = std::bind(&TDataModule1::ClientSocket1Read, this, _1, _2);
  ClientSocket1->OnError = std::bind(&TDataModule1::ClientSocket1Error, this, _1, _2, _3, _4);
  Timer1->SetEnabled(false);
  Timer1->SetOnTimer(std::bind(&TDataModule1::Timer1Timer, this, _1));
}

// The components go before the fields their handlers write to.
TDataModule1::~TDataModule1() {
  ClientSocket1.reset();
  Timer1.reset();
}

void TDataModule1::ClientSocket1Connecting(TObject*, TCustomWinSocket*) {
  if (DebugOutput) std::printf("Socket Connecting\n");
}

void TDataModule1::ClientSocket1Connect(TObject*, TCustomWinSocket*) {
  if (DebugOutput) std::printf("Socket connected\n");
  ArmReplyTimer(GreetingTimeout);
}

void TDataModule1::ClientSocket1Read(TObject*, TCustomWinSocket* Socket) {
  try {
    TakeReply(Socket);
  } catch (const ESocketError&) {
    Timer1->SetEnabled(false);  // a failed receive or send has closed the connection itself
    throw;
  } catch (const std::exception& error) {
    // Memory running out for the received bytes or while an upload grows: the connection is
    // still open and no reply timer runs, so the run is ended here.
    AbortRun(error);
    throw;
  }
}

void TDataModule1::TakeReply(TCustomWinSocket* Socket) {
  std::string reply = Socket->ReadAvailableText();
  // A read event without data is no reply: the countdown for the awaited reply keeps running.
  if (reply.empty()) return;
  // Deliberate, and relied on by terminals and by the tests: a reply is judged on the bytes of
  // this one read event, however few. A reply split after "2" fails on "2"; the rest of it, when it
  // comes, is judged as the next reply. Do not collect up to CR LF here: only the upload step
  // collects, and only after its reply's code has matched.
  Timer1->SetEnabled(false);
  ReplyText = std::move(reply);
  reply_is_marker_ = false;
  if (DebugOutput) std::printf("Terminalantwort: %s\n", LessLastTwo(ReplyText).c_str());

  CurrentLine = CommandScript->at(static_cast<std::size_t>(ScriptIndex));
  if (Copy(ReplyText, 1, 3) == Copy(CurrentLine, 1, 3)) {
    HandleMatchedReply(Socket);
  } else {
    StatusText = StatusFromReply(ReplyText);
    ResultCode = 99;
    CloseConnection();
  }
}

void TDataModule1::HandleMatchedReply(TCustomWinSocket* Socket) {
  if (!RunFileStep(Socket)) return;
  if (KindOf(CurrentLine) == LineKind::kDownloadEnd) {
    StatusText = StatusFromReply(ReplyText);
  }
  if (static_cast<std::size_t>(ScriptIndex) + 1 < CommandScript->size()) {
    AdvanceScript(Socket);
  } else {
    script_completed_ = true;
    CloseConnection();
  }
}

// Runs the upload or download that the current line calls for. False when sending failed and the
// connection has been closed.
bool TDataModule1::RunFileStep(TCustomWinSocket* Socket) {
  const LineKind kind = KindOf(CurrentLine);
  if (kind == LineKind::kUpload) ReceiveUploadedFile(Socket);
  if (kind == LineKind::kDownloadBegin) {
    if (!SendSourceFile(SourceFile, Socket)) {
      CloseConnection();
      return false;
    }
  }
  return true;
}

void TDataModule1::AdvanceScript(TCustomWinSocket* Socket) {
  ++ScriptIndex;
  CurrentLine = (*CommandScript)[static_cast<std::size_t>(ScriptIndex)];
  const std::string command = Copy(CurrentLine, 4, CurrentLine.size());
  const std::string line = command + "\r\n";
  // A line the terminal does not take whole within a minute is a terminal that stopped answering.
  RateFloor floor(clock_, line.size());
  if (SendAll(*Socket, line.data(), line.size(), floor) == Sent::kStalled) {
    Timer1Timer(nullptr);
    return;
  }
  ArmReplyTimer(CommandTimeout);
  if (!DebugOutput) return;
  // Any line that holds the words at all is masked, a file name included: the log-in word must
  // never be shown, and no file name is worth the risk.
  if (Contains(CurrentLine, "USER") || Contains(CurrentLine, "PASS")) {
    std::printf("An Terminal gesendet: %s\n", (Copy(CurrentLine, 4, 4) + " xxxxxxxxxx").c_str());
  } else {
    std::printf("An Terminal gesendet: %s\n", command.c_str());
  }
}

void TDataModule1::ArmReplyTimer(int interval) {
  Timer1->SetInterval(interval);
  Timer1->SetEnabled(true);
}

void TDataModule1::ClientSocket1Disconnect(TObject*, TCustomWinSocket*) { SetMarker("QUIT"); }

void TDataModule1::ClientSocket1Error(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode) {
  SetMarker("ERROR");
  StatusText = "SocketError: " + std::to_string(ErrorCode);
  ResultCode = 99;
}

void TDataModule1::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (DebugOutput) std::printf("ERROR: Terminal Timeout\n");
  SetMarker("ERROR: Terminal Timeout");
  StatusText = "Terminal Timeout";
  ResultCode = 99;
  CloseConnection();
}

// The file step failed: the run ends with 99 and `status`, and the terminal's file is not deleted
// since the delete line goes out of the script.
void TDataModule1::FailFileStep(const std::string& status, std::string marker) {
  SetMarker(std::move(marker));
  StatusText = status;
  ResultCode = 99;
  if (DeleteFlag == "1") DropDeleteLine(*CommandScript, static_cast<std::size_t>(ScriptIndex));
}

// A failure other than the connection's would leave it open with no reply timer running, and the
// run waiting for good: end the run here.
void TDataModule1::AbortRun(const std::exception& error) {
  Timer1->SetEnabled(false);
  FailFileStep(std::string("Abbruch: ") + error.what(), std::string("ERROR: ") + error.what());
  CloseConnection();
}

void TDataModule1::SetMarker(std::string marker) {
  ReplyText = std::move(marker);
  reply_is_marker_ = true;
}

void TDataModule1::CloseConnection() { ClientSocket1->SetActive(false); }

}  // namespace ps
