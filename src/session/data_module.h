// TDataModule1: the session with the terminal. It owns the connection and the reply timer, holds
// the whole state of one run in its fields, and plays the command script against the terminal's
// replies inside the connection's event handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/application.h"
#include "host/client_socket.h"
#include "host/timer.h"
#include "session/download_source.h"

namespace ps {

inline constexpr int TerminalPort = 5010;
inline constexpr int GreetingTimeout = 5000;  // ms for the greeting after the connect
inline constexpr int CommandTimeout = 60000;  // ms for the reply to each command

class TDataModule1 {
 public:
  explicit TDataModule1(TApplication& app = Application());
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // Components.
  std::unique_ptr<TClientSocket> ClientSocket1;
  std::unique_ptr<TTimer> Timer1;

  // Fields, in the order the driver and the session share them.
  std::string TerminalName;
  std::string SourceFile;
  std::string TargetFile;
  std::string DeleteFlag;
  bool DebugOutput = false;
  std::string CurrentLine;
  std::string ReplyText;
  std::string StatusText;
  std::int32_t ResultCode = 0;
  std::int32_t ScriptIndex = 0;
  std::vector<std::string>* CommandScript = nullptr;  // owned by the driver
  // The download's server file as the driver opened it for the script, so that exactly the file
  // announced is sent; when empty, the download opens SourceFile itself.
  std::optional<DownloadSource> Source;

  // Event handlers.
  void ClientSocket1Connecting(TObject* Sender, TCustomWinSocket* Socket);
  void ClientSocket1Connect(TObject* Sender, TCustomWinSocket* Socket);
  void ClientSocket1Read(TObject* Sender, TCustomWinSocket* Socket);
  void ClientSocket1Disconnect(TObject* Sender, TCustomWinSocket* Socket);
  void ClientSocket1Error(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent,
                          int& ErrorCode);
  void Timer1Timer(TObject* Sender);

  // True once ReplyText holds one of the session's own end markers ("QUIT", "ERROR", the timeout or
  // a failed file step); a reply from the terminal that merely contains those words is no marker.
  bool ExchangeEnded() const { return reply_is_marker_; }

  // True once the reply to the last script line has been handled.
  bool ScriptCompleted() const { return script_completed_; }

  // The pause between download blocks; tests replace it to run without pacing.
  std::function<void(std::chrono::milliseconds)> Pause = SleepFor;

 private:
  void SetMarker(std::string marker);
  void CloseConnection();
  void TakeReply(TCustomWinSocket* Socket);
  void HandleMatchedReply(TCustomWinSocket* Socket);
  bool RunFileStep(TCustomWinSocket* Socket);
  void AdvanceScript(TCustomWinSocket* Socket);
  void ArmReplyTimer(int interval);
  void ReceiveUploadedFile(TCustomWinSocket* Socket);
  bool SendSourceFile(const std::string& file_name, TCustomWinSocket* Socket);
  void FailFileStep(const std::string& status, std::string marker);
  void AbortRun(const std::exception& error);

  MonotonicClock& clock_;  // every deadline of the file steps
  bool reply_is_marker_ = false;
  bool script_completed_ = false;
};

}  // namespace ps
