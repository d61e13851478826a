#include "host/client_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "host/errors.h"
#include "host/event_loop.h"
#include "host/socket_ops.h"
#include "host/socket_phase.h"

namespace ps {

namespace {

constexpr short kReceiveEvents = POLLIN | POLLRDHUP;

bool SameText(const std::string& a, const std::string& b) {
  return LowerCp1252(a) == LowerCp1252(b);
}

void RefuseChangeWhile(bool busy) {
  if (busy)
    throw ESocketError("Der Wert kann nicht ge\xE4ndert werden, w\xE4hrend der Socket aktiv ist");
}

ESocketError LookupError(int result_code) {
  if (result_code == EAI_SYSTEM) return SocketApiError(errno, "ASync Lookup");
  return SocketApiError(result_code, ::gai_strerror(result_code), "ASync Lookup");
}

}  // namespace

// The connection of one TClientSocket. It lives as long as the component; each open makes a new
// socket descriptor, whose events (lookup, notifications) are queued on the loop under this
// object, so that releasing the socket drops them all at once. Its phase (host/socket_phase.h)
// says what the socket is and which events may still come.
class TClientSocket::TClientWinSocket : public TCustomWinSocket {
 public:
  TClientWinSocket(TClientSocket* owner, TApplication& app) : owner_(owner), loop_(app.Loop()) {}
  ~TClientWinSocket() override {
    owner_ = nullptr;  // a socket being destroyed raises no events
    DiscardSocket();
  }

  bool SocketOpen() const override { return IsOpen(phase_); }
  std::size_t AppendAvailableText(std::string& text) override;
  int WriteBytes(const void* data, int count) override;
  bool WaitReadable(std::chrono::milliseconds timeout) override;
  bool WaitWritable(std::chrono::milliseconds timeout) override;

  void Open();
  void Close();
  bool Active() const { return IsActive(phase_); }

  std::string host;
  std::string address;
  std::string service;
  int port = 0;
  TClientType client_type = TClientType::ctNonBlocking;

 private:
  void StartAddressStep();
  void DeliverLookup();
  void ConnectStep();
  void OnSocketReady(short revents);
  void DeliverConnectOutcome();
  void DeliverReceiveSide(short revents);
  void DeliverWriteReady();
  void FailConnect(int error_number);
  void RaiseNotificationError(TErrorEvent kind, int error_number);
  void FailTransfer(TErrorEvent kind, int error_number, const char* api_label);
  void CloseSteps();
  int ReleaseSocket();
  void DiscardSocket();
  void Raise(TSocketNotifyEvent TClientSocket::*event);
  void RaiseError(TErrorEvent kind, int& error_code);
  void EnterPhase(SocketPhase phase) { phase_ = phase; }  // the only change of phase_

  TClientSocket* owner_;
  EventLoop& loop_;
  SocketPhase phase_ = SocketPhase::kClosed;
  int fd_ = -1;    // valid in every phase but kClosed
  int watch_ = 0;  // the loop's watch of fd_ (the connect's outcome, then readiness); 0 if none
  sockaddr_in target_{};
  bool write_wanted_ = false;  // kConnected: a send would have blocked, OnWrite is due
};

void TClientSocket::TClientWinSocket::Open() {
  if (IsOpen(phase_)) return;
  // A socket left from an earlier open whose lookup or connect is still pending (or failed) is
  // dropped silently: closing it would have been a no-op, and its events must not arrive now.
  DiscardSocket();
  fd_ = socket_ops::OpenStreamSocket();
  if (fd_ < 0) throw ESocketError("Es kann kein neuer Socket erzeugt werden");
  EnterPhase(SocketPhase::kLookingUp);
  Raise(&TClientSocket::OnLookup);
  try {
    StartAddressStep();
  } catch (...) {
    CloseSteps();
    throw;
  }
}

void TClientSocket::TClientWinSocket::StartAddressStep() {
  if (host.empty() && address.empty()) throw ESocketError("Keine Adresse angegeben");
  if (!host.empty() || !service.empty()) {
    loop_.Post(this, [this] { DeliverLookup(); });
    return;
  }
  if (!socket_ops::ParseDottedAddress(address, &target_.sin_addr)) {
    throw SocketApiError(EINVAL, "connect");
  }
  target_.sin_port = htons(static_cast<std::uint16_t>(port));
  ConnectStep();
}

// The lookup runs blocking here, at the delivery of its event, so that the open call itself
// returns at once and the order OnLookup, OnConnecting, OnConnect holds.
void TClientSocket::TClientWinSocket::DeliverLookup() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (host.empty()) hints.ai_flags = AI_NUMERICHOST;
  const std::string& node = host.empty() ? address : host;
  addrinfo* found = nullptr;
  const int result =
      ::getaddrinfo(node.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &found);
  if (result != 0) {
    const ESocketError error = LookupError(result);
    CloseSteps();
    throw error;
  }
  const sockaddr_in first = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  target_.sin_addr = first.sin_addr;
  target_.sin_port = service.empty() ? htons(static_cast<std::uint16_t>(port)) : first.sin_port;
  try {
    ConnectStep();
  } catch (...) {
    CloseSteps();
    throw;
  }
}

void TClientSocket::TClientWinSocket::ConnectStep() {
  EnterPhase(SocketPhase::kConnecting);
  Raise(&TClientSocket::OnConnecting);
  target_.sin_family = AF_INET;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) == 0 ||
      errno == EINPROGRESS) {
    watch_ = loop_.Watch(this, fd_, POLLOUT, [this](short revents) { OnSocketReady(revents); });
    return;
  }
  const int error_number = errno;
  if (!socket_ops::IsConnectOutcome(error_number)) throw SocketApiError(error_number, "connect");
  // Refused at once: reported at the next delivery, exactly as a refusal that comes later.
  loop_.Post(this, [this, error_number] { FailConnect(error_number); });
}

void TClientSocket::TClientWinSocket::OnSocketReady(short revents) {
  if (phase_ == SocketPhase::kConnecting) {
    DeliverConnectOutcome();
    return;
  }
  const int watch = watch_;
  if (revents & ~POLLOUT) DeliverReceiveSide(revents);
  if ((revents & POLLOUT) && watch_ == watch && write_wanted_) DeliverWriteReady();
}

void TClientSocket::TClientWinSocket::DeliverConnectOutcome() {
  const int error_number = socket_ops::TakePendingError(fd_);
  if (error_number != 0) {
    // The failed socket stays until the next open or the destruction, but is no longer watched:
    // it would report its error forever.
    loop_.Unwatch(watch_);
    watch_ = 0;
    FailConnect(error_number);
    return;
  }
  loop_.SetInterest(watch_, kReceiveEvents);
  EnterPhase(SocketPhase::kConnected);
  Raise(&TClientSocket::OnConnect);
}

void TClientSocket::TClientWinSocket::FailConnect(int error_number) {
  if (phase_ == SocketPhase::kConnecting) EnterPhase(SocketPhase::kConnectFailed);
  RaiseNotificationError(TErrorEvent::eeConnect, error_number);
}

void TClientSocket::TClientWinSocket::DeliverReceiveSide(short revents) {
  int error_number = (revents & POLLERR) ? socket_ops::TakePendingError(fd_) : 0;
  if (error_number == 0 && socket_ops::ReadyByteCount(fd_) == 0 &&
      socket_ops::PeekReceiveSide(fd_, &error_number) == socket_ops::PeekResult::kEndOfStream) {
    CloseSteps();
    return;
  }
  if (error_number != 0) {
    // A reset is one close notification with an error; the connection stays until it is closed.
    // (A handler of OnDisconnect that pumps may meet it while closing: the close goes on.)
    loop_.Unwatch(watch_);
    watch_ = 0;
    if (phase_ == SocketPhase::kConnected) EnterPhase(SocketPhase::kBroken);
    RaiseNotificationError(TErrorEvent::eeDisconnect, error_number);
    return;
  }
  loop_.HoldUntilReceive(watch_);
  Raise(&TClientSocket::OnRead);
}

void TClientSocket::TClientWinSocket::DeliverWriteReady() {
  write_wanted_ = false;
  loop_.SetInterest(watch_, kReceiveEvents);
  Raise(&TClientSocket::OnWrite);
}

void TClientSocket::TClientWinSocket::RaiseNotificationError(TErrorEvent kind, int error_number) {
  int error_code = error_number;
  RaiseError(kind, error_code);
  if (error_code != 0) {
    throw ESocketError("Asynchroner Socket-Fehler " + std::to_string(error_code));
  }
}

std::size_t TClientSocket::TClientWinSocket::AppendAvailableText(std::string& text) {
  if (!IsOpen(phase_)) return 0;
  const std::size_t old_size = text.size();
  const auto ready = static_cast<std::size_t>(socket_ops::ReadyByteCount(fd_));
  text.resize(old_size + ready);
  const ssize_t received = ::recv(fd_, text.data() + old_size, ready, MSG_DONTWAIT);
  const int error_number = errno;
  loop_.NoteReceive(watch_);
  text.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(received, 0)));
  if (received >= 0) return static_cast<std::size_t>(received);
  if (error_number != EAGAIN && error_number != EWOULDBLOCK && error_number != EINTR) {
    FailTransfer(TErrorEvent::eeReceive, error_number, "recv");
  }
  return 0;
}

int TClientSocket::TClientWinSocket::WriteBytes(const void* data, int count) {
  if (!IsOpen(phase_) || count <= 0) return 0;
  const ssize_t sent =
      ::send(fd_, data, static_cast<std::size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) return static_cast<int>(sent);
  const int error_number = errno;
  if (error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == EINTR) {
    // OnWrite tells when the transport takes bytes again.
    write_wanted_ = true;
    loop_.SetInterest(watch_, kReceiveEvents | POLLOUT);
    return -1;
  }
  FailTransfer(TErrorEvent::eeSend, error_number, "send");
  return -1;
}

bool TClientSocket::TClientWinSocket::WaitReadable(std::chrono::milliseconds timeout) {
  return IsOpen(phase_) && socket_ops::PollOne(fd_, kReceiveEvents, timeout);
}

bool TClientSocket::TClientWinSocket::WaitWritable(std::chrono::milliseconds timeout) {
  return IsOpen(phase_) && socket_ops::PollOne(fd_, POLLOUT, timeout);
}

void TClientSocket::TClientWinSocket::FailTransfer(TErrorEvent kind, int error_number,
                                                   const char* api_label) {
  int error_code = error_number;
  RaiseError(kind, error_code);
  CloseSteps();
  if (error_code != 0) throw SocketApiError(error_number, api_label);
}

void TClientSocket::TClientWinSocket::Close() {
  if (IsActive(phase_)) CloseSteps();
}

void TClientSocket::TClientWinSocket::CloseSteps() {
  if (phase_ == SocketPhase::kClosed) return;
  // An open connection stays open while the handler runs; one that never connected can be
  // replaced from inside it by a new open.
  const SocketPhase closing =
      IsOpen(phase_) ? SocketPhase::kClosing : SocketPhase::kClosingUnconnected;
  EnterPhase(closing);
  try {
    Raise(&TClientSocket::OnDisconnect);
  } catch (...) {
    if (phase_ == closing) ReleaseSocket();
    throw;
  }
  if (phase_ != closing) return;  // the handler already released or replaced it
  const int error_number = ReleaseSocket();
  if (error_number != 0 && error_number != EINTR) throw SocketApiError(error_number, "closesocket");
}

int TClientSocket::TClientWinSocket::ReleaseSocket() {
  loop_.ForgetOwner(this);  // drops the watch and every queued event: lookup, refusal, readiness
  watch_ = 0;
  write_wanted_ = false;
  target_ = {};
  const int fd = fd_;
  fd_ = -1;
  EnterPhase(SocketPhase::kClosed);
  return ::close(fd) == 0 ? 0 : errno;
}

void TClientSocket::TClientWinSocket::DiscardSocket() {
  if (phase_ != SocketPhase::kClosed) ReleaseSocket();
}

void TClientSocket::TClientWinSocket::Raise(TSocketNotifyEvent TClientSocket::*event) {
  if (owner_ == nullptr) return;
  const TSocketNotifyEvent handler = owner_->*event;  // the handler may replace itself
  if (handler) handler(owner_, this);
}

void TClientSocket::TClientWinSocket::RaiseError(TErrorEvent kind, int& error_code) {
  if (owner_ == nullptr) return;
  const TSocketErrorEvent handler = owner_->OnError;
  if (handler) handler(owner_, this, kind, error_code);
}

TClientSocket::TClientSocket(TApplication& app)
    : socket_(std::make_unique<TClientWinSocket>(this, app)) {}

TClientSocket::~TClientSocket() = default;

const std::string& TClientSocket::Host() const { return socket_->host; }

void TClientSocket::SetHost(const std::string& host) {
  if (SameText(host, socket_->host)) return;
  RefuseChangeWhile(socket_->Active());
  socket_->host = host;
}

const std::string& TClientSocket::Address() const { return socket_->address; }

void TClientSocket::SetAddress(const std::string& address) {
  if (SameText(address, socket_->address)) return;
  RefuseChangeWhile(socket_->Active());
  socket_->address = address;
}

int TClientSocket::Port() const { return socket_->port; }

void TClientSocket::SetPort(int port) {
  if (port == socket_->port) return;
  RefuseChangeWhile(socket_->Active());
  socket_->port = port;
}

const std::string& TClientSocket::Service() const { return socket_->service; }

void TClientSocket::SetService(const std::string& service) {
  if (SameText(service, socket_->service)) return;
  RefuseChangeWhile(socket_->Active());
  socket_->service = service;
}

TClientType TClientSocket::ClientType() const { return socket_->client_type; }

void TClientSocket::SetClientType(TClientType type) {
  if (type == socket_->client_type) return;
  RefuseChangeWhile(socket_->SocketOpen());
  socket_->client_type = type;
}

bool TClientSocket::Active() const { return socket_->Active(); }

void TClientSocket::SetActive(bool active) {
  if (active) {
    socket_->Open();
  } else {
    socket_->Close();
  }
}

TCustomWinSocket* TClientSocket::Socket() { return socket_.get(); }

}  // namespace ps
