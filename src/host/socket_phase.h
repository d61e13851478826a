// The phases of a TClientSocket connection. The connection is in exactly one phase at a time and
// changes it in one place; whether it is open or active, and which events may still come, follow
// from the phase alone.
#pragma once

namespace ps {

// Each phase, what the socket is then, and the events it may raise (-> the phase they lead to).
// An open drops a socket that is not open without any event and starts afresh; while the socket
// is open (kConnected, kBroken, kClosing) an open does nothing.
//
//   phase                open active  events
//   kClosed              no   no      none; an open makes a socket, raises OnLookup (-> kLookingUp)
//   kLookingUp           no   no      OnConnecting (-> kConnecting); a failed lookup, or no
//                                     usable address: OnDisconnect (-> kClosingUnconnected)
//   kConnecting          no   no      OnConnect (-> kConnected); a refusal, also one connect()
//                                     gave at once: OnError eeConnect (-> kConnectFailed); a
//                                     connect that cannot start: OnDisconnect
//                                     (-> kClosingUnconnected)
//   kConnectFailed       no   no      none; the dead socket waits, unwatched, for the next open or
//                                     the destruction
//   kConnected           yes  yes     OnRead; OnWrite after a send that would block; a reset or
//                                     other pending error: OnError eeDisconnect (-> kBroken); the
//                                     peer's close, a close, or a failed receive or send (OnError
//                                     eeReceive or eeSend first): OnDisconnect (-> kClosing)
//   kBroken              yes  yes     nothing from the loop; a close, or a failed receive or send
//                                     (OnError first): OnDisconnect (-> kClosing)
//   kClosing             yes  no      OnDisconnect is running; the socket is released after it
//                                     (-> kClosed)
//   kClosingUnconnected  no   no      OnDisconnect is running; the socket is released after it
//                                     (-> kClosed), unless its handler opened a new one instead
//
// The destruction releases the socket in any phase without raising anything.
enum class SocketPhase {
  kClosed,
  kLookingUp,
  kConnecting,
  kConnectFailed,
  kConnected,
  kBroken,
  kClosing,
  kClosingUnconnected,
};

// From OnConnect until the socket is released: OnDisconnect's handler still sees it open.
constexpr bool IsOpen(SocketPhase phase) {
  return phase == SocketPhase::kConnected || phase == SocketPhase::kBroken ||
         phase == SocketPhase::kClosing;
}

// From OnConnect until a close begins.
constexpr bool IsActive(SocketPhase phase) {
  return phase == SocketPhase::kConnected || phase == SocketPhase::kBroken;
}

}  // namespace ps
