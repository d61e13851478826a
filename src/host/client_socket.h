// TClientSocket: an event-driven IPv4 TCP client. Opening returns at once; the lookup, the connect,
// received data and the close arrive later as events (OnConnecting, OnConnect, OnRead,
// OnDisconnect, OnError) delivered by the event loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/application.h"

namespace ps {

// Kind of the failed operation passed to OnError.
enum class TErrorEvent {
  eeGeneral = 0,
  eeSend = 1,
  eeReceive = 2,
  eeConnect = 3,
  eeDisconnect = 4,
  eeAccept = 5
};

enum class TClientType { ctNonBlocking, ctBlocking };

// The connection as event handlers see it. The real one is a socket; tests and fuzzers hand the
// handlers a scripted one.
class TCustomWinSocket {
 public:
  virtual ~TCustomWinSocket() = default;

  // True once the connect has completed, false again after the close.
  virtual bool SocketOpen() const = 0;

  // Appends all bytes ready now, received in one call, to `text` and returns their count: 0 when
  // nothing is ready, the connection has closed or the receive would block. A failed receive
  // raises OnError, closes the connection (OnDisconnect) and throws ESocketError unless the handler
  // cleared the error code. Appending in place lets a long reply grow without extra copies.
  virtual std::size_t AppendAvailableText(std::string& text) = 0;

  // The same, as a text of its own.
  std::string ReadAvailableText() {
    std::string text;
    AppendAvailableText(text);
    return text;
  }

  // Exactly one send; returns the bytes accepted, 0 when not open, -1 when it would block. A failed
  // send raises OnError, closes (OnDisconnect) and throws ESocketError unless the code was cleared.
  virtual int WriteBytes(const void* data, int count) = 0;

  int WriteText(std::string_view text) {
    return WriteBytes(text.data(), static_cast<int>(text.size()));
  }

  // Bounded waits of the file steps. They return true as soon as the transport can be read (data
  // or end of stream) or accepts more bytes, false when `timeout` passed first or it is closed.
  virtual bool WaitReadable(std::chrono::milliseconds timeout) = 0;
  virtual bool WaitWritable(std::chrono::milliseconds timeout) = 0;
};

class TClientSocket : public TObject {
 public:
  using TSocketNotifyEvent = std::function<void(TObject* Sender, TCustomWinSocket* Socket)>;
  using TSocketErrorEvent = std::function<void(TObject* Sender, TCustomWinSocket* Socket,
                                               TErrorEvent ErrorEvent, int& ErrorCode)>;

  explicit TClientSocket(TApplication& app = Application());
  ~TClientSocket() override;  // closes an open socket without raising OnDisconnect
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  // Setters do nothing for an equal value and throw ESocketError "Der Wert kann nicht geändert
  // werden, während der Socket aktiv ist" while Active.
  const std::string& Host() const;
  void SetHost(const std::string& host);
  const std::string& Address() const;
  void SetAddress(const std::string& address);
  int Port() const;
  void SetPort(int port);
  const std::string& Service() const;
  void SetService(const std::string& service);
  // Kept for its setter's rules only: the connection always runs non-blocking with notifications.
  TClientType ClientType() const;
  void SetClientType(TClientType type);

  // True from OnConnect until OnDisconnect. SetActive(true) opens, SetActive(false) closes; a
  // close of an active connection raises OnDisconnect before it returns. A close while the lookup
  // or the connect is still pending does nothing and the open goes on; the next open, or the
  // destruction, drops such a pending socket without any event. Inside OnDisconnect an open
  // replaces a socket that never connected, and does nothing for a connection that was open.
  bool Active() const;
  void SetActive(bool active);

  TCustomWinSocket* Socket();

  TSocketNotifyEvent OnLookup;
  TSocketNotifyEvent OnConnecting;
  TSocketNotifyEvent OnConnect;
  TSocketNotifyEvent OnDisconnect;
  TSocketNotifyEvent OnRead;
  TSocketNotifyEvent OnWrite;  // the transport takes bytes again after a send that would block
  TSocketErrorEvent OnError;

 private:
  class TClientWinSocket;
  std::unique_ptr<TClientWinSocket> socket_;
};

}  // namespace ps
