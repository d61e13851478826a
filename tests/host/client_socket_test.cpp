/*
 * Drives a TClientSocket against a loopback listener through an application event loop and checks
 * the order in which its handlers fire. EventLog hooks every handler and records one word per
 * event, plus the Active and SocketOpen state seen during a disconnect, so each test can compare
 * the whole sequence with ElementsAre. The fixture points the client at the listener's port.
 * Connect opens by name and accepts on the far side, and tests then act on peer_ with the loopback
 * helpers. Open, close, failure, reset, reading, writing, destruction and setter rules are each
 * covered, including handlers that reopen or throw.
 */
#include "host/client_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/errors.h"
#include "host/loopback_peer.h"
#include "support/netns.h"

namespace ps {
namespace {

using host_test::LoopbackListener;
using host_test::PumpUntil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Records every event of the component as one word, with the state a handler sees.
class EventLog {
 public:
  // Every handler is replaced here, so a test that later assigns its own handler drops that event
  // from the log. Tests that still want it logged copy the old handler first, as the OnDisconnect
  // wrappers do.
  explicit EventLog(TClientSocket& client) : client_(client) {
    client.OnLookup = Recorder("Lookup");
    client.OnConnecting = Recorder("Connecting");
    client.OnConnect = Recorder("Connect");
    client.OnWrite = Recorder("Write");
    client.OnRead = [this](TObject* sender, TCustomWinSocket* socket) {
      EXPECT_EQ(sender, &client_);
      events_.push_back("Read");
      // Reading inside OnRead takes the data off the socket, so a later notification for the same
      // bytes reads empty. Received concatenates everything read this way.
      received_ += socket->ReadAvailableText();
    };
    client.OnDisconnect = [this](TObject*, TCustomWinSocket* socket) {
      // Both flags are taken while the handler runs. "active=0 open=1" means a close already
      // reports Active false while the socket is still open.
      events_.push_back(std::string("Disconnect active=") + (client_.Active() ? "1" : "0") +
                        " open=" + (socket->SocketOpen() ? "1" : "0"));
    };
    client.OnError = [this](TObject*, TCustomWinSocket*, TErrorEvent kind, int& code) {
      // The kind is logged as its int value and the code as it arrived. This handler leaves code
      // unchanged, so the component still writes its own report to stderr.
      events_.push_back("Error " + std::to_string(static_cast<int>(kind)) + " " +
                        std::to_string(code));
    };
  }

  const std::vector<std::string>& Events() const { return events_; }
  bool Saw(const std::string& word) const {
    for (const std::string& event : events_) {
      // rfind at position 0 is a prefix test. Saw("Error") matches "Error 3 111", and
      // Saw("Disconnect") matches a disconnect line whatever its flags.
      if (event.rfind(word, 0) == 0) return true;
    }
    return false;
  }
  int Count(const std::string& word) const {
    int count = 0;
    for (const std::string& event : events_) count += event.rfind(word, 0) == 0 ? 1 : 0;
    return count;
  }
  const std::string& Received() const { return received_; }

 private:
  // The lambda captures the pointer, not the characters, so word must outlive the handler; every
  // call here passes a string literal.
  TClientSocket::TSocketNotifyEvent Recorder(const char* word) {
    return [this, word](TObject*, TCustomWinSocket*) { events_.push_back(word); };
  }

  TClientSocket& client_;
  std::vector<std::string> events_;
  std::string received_;
};

class ClientSocketTest : public ::testing::Test {
 protected:
  // Only the port is set. Each test chooses host or address, and that choice decides whether the
  // open goes through a name lookup.
  ClientSocketTest() { client_.SetPort(listener_.Port()); }
  ~ClientSocketTest() override {
    // Tests that close peer_ themselves reset it to -1, so it is never closed twice.
    if (peer_ >= 0) ::close(peer_);
  }

  bool Pump(const std::function<bool()>& done) { return PumpUntil(app_, done); }

  // Opens to the listener by name and accepts the connection on the far side.
  void Connect() {
    client_.SetHost("localhost");
    client_.SetActive(true);
    // An open by name returns before connecting. Active turns true only in a later pump, as the
    // first test shows.
    ASSERT_TRUE(Pump([&] { return client_.Active(); }));
    // The kernel completes the handshake from the listen backlog, so the client is already active
    // before Accept takes the connection.
    peer_ = listener_.Accept();
    ASSERT_GE(peer_, 0);
  }

  // Pumps a few rounds so that anything still due would arrive, without waiting for it.
  void PumpAWhile() {
    // Ten rounds of a pump and a 10 ms wait give late events about 100 ms to arrive. The final
    // pump delivers whatever the last wait found.
    for (int round = 0; round < 10; ++round) {
      app_.PumpEvents();
      app_.WaitForEvents(10ms);
    }
    app_.PumpEvents();
  }

  // Declaration order is construction order: the client is built on an existing application and
  // listener, and log_ hooks an already built client.
  TApplication app_;
  LoopbackListener listener_;
  TClientSocket client_{app_};
  EventLog log_{client_};
  int peer_ = -1;
};

// Inside SetActive only Lookup fires. Connecting and Connect come from later pumps, so Active is
// still false right after the call.
TEST_F(ClientSocketTest, OpenByNameRaisesOnlyLookupInsideTheOpenAndConnectsInLaterPumps) {
  client_.SetHost("localhost");
  client_.SetActive(true);
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup"));
  EXPECT_FALSE(client_.Active());

  ASSERT_TRUE(Pump([&] { return client_.Active(); }));
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Connecting", "Connect"));
  EXPECT_TRUE(client_.Socket()->SocketOpen());
}

// With an address nothing is resolved, yet Lookup still fires first and Connecting fires inside
// the call. Only Connect waits for a pump.
TEST_F(ClientSocketTest, OpenByAddressConnectsWithoutLookup) {
  client_.SetAddress("127.0.0.1");
  client_.SetActive(true);
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Connecting"));
  ASSERT_TRUE(Pump([&] { return client_.Active(); }));
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Connecting", "Connect"));
}

// Neither host nor address is set, so the open throws ESocketError to its caller after raising
// Lookup.
TEST_F(ClientSocketTest, OpenWithoutHostOrAddressFailsInTheCaller) {
  try {
    client_.SetActive(true);
    FAIL() << "the open went through";
  } catch (const ESocketError& error) {
    EXPECT_STREQ(error.what(), "Keine Adresse angegeben");
  }
  // A socket existed, so the failed open closed it with OnDisconnect.
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Disconnect active=0 open=0"));
  EXPECT_FALSE(client_.Active());
}

// A close while the name is still being resolved returns without a disconnect, and the pending
// open still completes in later pumps.
TEST_F(ClientSocketTest, CloseWhileLookupPendingDoesNothingAndTheOpenGoesOn) {
  client_.SetHost("localhost");
  client_.SetActive(true);
  client_.SetActive(false);
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup"));
  EXPECT_FALSE(client_.Active());

  ASSERT_TRUE(Pump([&] { return client_.Active(); }));
  EXPECT_FALSE(log_.Saw("Disconnect"));
}

TEST_F(ClientSocketTest, CloseWhileConnectPendingDoesNothing) {
  client_.SetHost("localhost");
  // A close from inside OnConnecting is ignored too, so the connection completes. Connecting is
  // absent from the log only because this handler replaced the logging one.
  client_.OnConnecting = [&](TObject*, TCustomWinSocket*) { client_.SetActive(false); };
  client_.SetActive(true);
  ASSERT_TRUE(Pump([&] { return client_.Active(); }));
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Connect"));
}

// The socket of a failed open is still being closed while OnDisconnect runs; an open from inside
// the handler replaces it, and the close that raised the event leaves the new socket alone.
TEST_F(ClientSocketTest, OpenInsideTheDisconnectOfAFailedOpenConnects) {
  const TClientSocket::TSocketNotifyEvent log_disconnect = client_.OnDisconnect;
  client_.OnDisconnect = [&](TObject* sender, TCustomWinSocket* socket) {
    log_disconnect(sender, socket);
    // Only the first disconnect, raised before any address is set, reopens. After that this
    // handler just logs.
    if (!client_.Address().empty()) return;
    client_.SetAddress("127.0.0.1");
    client_.SetActive(true);
  };
  EXPECT_THROW(client_.SetActive(true), ESocketError);  // the first open still fails its caller
  // The reopen started inside the handler runs through Lookup, Connecting and Connect in later
  // pumps.
  ASSERT_TRUE(Pump([&] { return client_.Active(); }));
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Disconnect active=0 open=0", "Lookup",
                                         "Connecting", "Connect"));
}

// While an open connection is being closed it is still open, so an open from inside OnDisconnect
// finds nothing to do.
TEST_F(ClientSocketTest, OpenInsideTheDisconnectOfAnOpenConnectionDoesNothing) {
  Connect();
  const TClientSocket::TSocketNotifyEvent log_disconnect = client_.OnDisconnect;
  client_.OnDisconnect = [&](TObject* sender, TCustomWinSocket* socket) {
    log_disconnect(sender, socket);
    // This reopen runs while the socket is still open (open=1) and finds nothing to do. The close
    // then completes, leaving the client inactive and the socket shut.
    client_.SetActive(true);
  };
  client_.SetActive(false);
  PumpAWhile();
  EXPECT_THAT(log_.Events(),
              ElementsAre("Lookup", "Connecting", "Connect", "Disconnect active=0 open=1"));
  EXPECT_FALSE(client_.Active());
  EXPECT_FALSE(client_.Socket()->SocketOpen());
}

// Disconnect is raised inside SetActive(false) itself. A second close, later pumps, and reads,
// writes and waits on the closed socket raise nothing more.
TEST_F(ClientSocketTest, CloseRaisesDisconnectBeforeItReturnsAndOnlyOnce) {
  Connect();
  client_.SetActive(false);
  EXPECT_THAT(log_.Events(),
              ElementsAre("Lookup", "Connecting", "Connect", "Disconnect active=0 open=1"));
  EXPECT_FALSE(client_.Socket()->SocketOpen());

  client_.SetActive(false);
  PumpAWhile();
  EXPECT_EQ(log_.Count("Disconnect"), 1);
  EXPECT_EQ(client_.Socket()->ReadAvailableText(), "");
  // A write on the closed socket returns 0 rather than throwing.
  EXPECT_EQ(client_.Socket()->WriteText("late"), 0);
  EXPECT_FALSE(client_.Socket()->WaitReadable(10ms));
}

TEST_F(ClientSocketTest, CloseFinishesEvenWhenTheDisconnectHandlerThrows) {
  // The count is taken before connecting, so the final comparison shows the socket was released
  // even though the handler's exception escaped SetActive.
  const int descriptors = host_test::OpenDescriptorCount();
  Connect();
  client_.OnDisconnect = [](TObject*, TCustomWinSocket*) { throw ESocketError("Abbruch"); };
  EXPECT_THROW(client_.SetActive(false), ESocketError);
  EXPECT_FALSE(client_.Active());
  EXPECT_FALSE(client_.Socket()->SocketOpen());
  ::close(peer_);
  peer_ = -1;
  EXPECT_EQ(host_test::OpenDescriptorCount(), descriptors);
}

TEST_F(ClientSocketTest, RefusedConnectRaisesErrorAndReportsIt) {
  // The refused connect runs once by name and once by address. Each round builds its own client
  // and log on the shared application.
  for (const bool by_name : {true, false}) {
    SCOPED_TRACE(by_name ? "by name" : "by address");
    TClientSocket client(app_);
    EventLog log(client);
    // This port was bound and released again, so nothing listens on it and the connect is refused.
    client.SetPort(host_test::UnusedLoopbackPort());
    if (by_name) {
      client.SetHost("localhost");
    } else {
      client.SetAddress("127.0.0.1");
    }
    ::testing::internal::CaptureStderr();
    client.SetActive(true);
    // The outcome is saved before any assertion, so GetCapturedStderr always runs and the capture
    // ends even when the wait fails.
    const bool errored = Pump([&] { return log.Saw("Error"); });
    PumpAWhile();
    const std::string reported = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(errored);
    // Both paths log Lookup and Connecting, then one error whose code 111 matches the refused
    // connect in the SocketApiError test. No Connect or Disconnect follows.
    EXPECT_THAT(log.Events(), ElementsAre("Lookup", "Connecting", "Error 3 111"));
    EXPECT_EQ(reported, "portalshuttle: Asynchroner Socket-Fehler 111.\n");
    EXPECT_FALSE(client.Active());
  }
}

TEST_F(ClientSocketTest, ErrorHandlerThatClearsTheCodeSuppressesTheReport) {
  client_.SetPort(host_test::UnusedLoopbackPort());
  client_.SetAddress("127.0.0.1");
  bool errored = false;
  // Setting code to 0 in the handler stops the component from writing any report.
  client_.OnError = [&](TObject*, TCustomWinSocket*, TErrorEvent, int& code) {
    errored = true;
    code = 0;
  };
  ::testing::internal::CaptureStderr();
  client_.SetActive(true);
  EXPECT_TRUE(Pump([&] { return errored; }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ClientSocketTest, ReopenAfterRefusedConnectConnects) {
  // The fixture's listening port is saved so the reopen can switch back to it.
  const int listening_port = client_.Port();
  client_.SetPort(host_test::UnusedLoopbackPort());
  client_.SetAddress("127.0.0.1");
  // Clearing the code keeps the refused connect quiet. The client stays inactive, and a later
  // SetActive(true) starts a fresh open.
  client_.OnError = [](TObject*, TCustomWinSocket*, TErrorEvent, int& code) { code = 0; };
  client_.SetActive(true);
  PumpAWhile();
  ASSERT_FALSE(client_.Active());

  client_.SetPort(listening_port);
  client_.SetActive(true);
  EXPECT_TRUE(Pump([&] { return client_.Active(); }));
}

TEST_F(ClientSocketTest, FailedLookupDisconnectsAndReportsWithoutError) {
  std::string why;
  // Without a network of its own the resolver cannot reach any name server.
  if (!testing::EnterPrivateNetworkNamespace(&why)) GTEST_SKIP() << why;
  // Names under .invalid never resolve. The failure ends in Disconnect with no Error event, and
  // the report names the lookup API.
  client_.SetHost("no-such-terminal.invalid");
  ::testing::internal::CaptureStderr();
  client_.SetActive(true);
  const bool disconnected = Pump([&] { return log_.Saw("Disconnect"); });
  PumpAWhile();
  const std::string reported = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(disconnected);
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Disconnect active=0 open=0"));
  EXPECT_THAT(reported, ::testing::StartsWith("portalshuttle: Windows-Socket-Fehler: "));
  EXPECT_THAT(reported, HasSubstr("), auf API 'ASync Lookup'\n"));
  EXPECT_FALSE(client_.Active());
}

TEST_F(ClientSocketTest, PeerCloseAfterDataDeliversTheDataThenOneDisconnectInOnePump) {
  Connect();
  host_test::SendAll(peer_, "200 Hallo\r\n");
  ::close(peer_);
  peer_ = -1;
  // On loopback the data and the close have both arrived once close() returns, so one pump
  // delivers both: the receive in OnRead lets the loop look at the socket again at once.
  ASSERT_TRUE(client_.Socket()->WaitReadable(5s));
  app_.PumpEvents();
  EXPECT_TRUE(log_.Saw("Disconnect"));
  PumpAWhile();
  EXPECT_EQ(log_.Received(), "200 Hallo\r\n");
  EXPECT_EQ(log_.Count("Disconnect"), 1);
  EXPECT_FALSE(log_.Saw("Error"));
  // The peer's close is reported while the socket is still open, and Active is false afterwards.
  EXPECT_EQ(log_.Events().back(), "Disconnect active=0 open=1");
  EXPECT_FALSE(client_.Active());
}

// A reset raises one Error carrying ECONNRESET and no Disconnect, so the connection stays active
// until the caller closes it.
TEST_F(ClientSocketTest, PeerResetRaisesOneDisconnectErrorAndLeavesTheConnectionActive) {
  Connect();
  host_test::CloseWithReset(peer_);
  peer_ = -1;
  ::testing::internal::CaptureStderr();
  const bool errored = Pump([&] { return log_.Saw("Error"); });
  PumpAWhile();
  const std::string reported = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(errored);
  EXPECT_THAT(log_.Events(), ElementsAre("Lookup", "Connecting", "Connect",
                                         "Error 4 " + std::to_string(ECONNRESET)));
  EXPECT_EQ(reported,
            "portalshuttle: Asynchroner Socket-Fehler " + std::to_string(ECONNRESET) + ".\n");
  EXPECT_TRUE(client_.Active());

  client_.SetActive(false);  // the driver's final close
  EXPECT_EQ(log_.Events().back(), "Disconnect active=0 open=1");
}

// A send on a reset connection raises Error, then Disconnect, inside WriteText, and then throws.
// Indexes 3 and 4 follow the three events of Connect.
TEST_F(ClientSocketTest, SendAfterResetRaisesErrorThenDisconnectThenThrows) {
  Connect();
  host_test::CloseWithReset(peer_);
  peer_ = -1;
  // Waiting for readability ensures the reset has arrived before the send.
  ASSERT_TRUE(client_.Socket()->WaitReadable(5s));
  try {
    client_.Socket()->WriteText("USER x\r\n");
    FAIL() << "the send went through";
  } catch (const ESocketError& error) {
    EXPECT_THAT(error.what(), HasSubstr("), auf API 'send'"));
  }
  ASSERT_EQ(log_.Events().size(), 5u);
  EXPECT_THAT(log_.Events()[3], ::testing::StartsWith("Error 1 "));
  EXPECT_EQ(log_.Events()[4], "Disconnect active=0 open=1");
  EXPECT_FALSE(client_.Active());
  EXPECT_FALSE(client_.Socket()->SocketOpen());
}

TEST_F(ClientSocketTest, ReadWithNothingReadyIsEmptyAndRaisesNothing) {
  Connect();
  const std::size_t before = log_.Events().size();
  EXPECT_EQ(client_.Socket()->ReadAvailableText(), "");
  EXPECT_EQ(log_.Events().size(), before);
}

// WaitForEvents only queues the read notification. The data taken directly here leaves the later
// OnRead with nothing, yet OnRead still fires once.
TEST_F(ClientSocketTest, ReadNotificationWhoseDataWasTakenStillRaisesReadAndReadsEmpty) {
  Connect();
  host_test::SendAll(peer_, "331 Passwort\r\n");
  ASSERT_TRUE(client_.Socket()->WaitReadable(5s));
  app_.WaitForEvents(10ms);  // the notification is queued, not delivered
  EXPECT_FALSE(log_.Saw("Read"));
  EXPECT_EQ(client_.Socket()->ReadAvailableText(), "331 Passwort\r\n");

  app_.PumpEvents();
  EXPECT_EQ(log_.Count("Read"), 1);
  EXPECT_EQ(log_.Received(), "");
}

TEST_F(ClientSocketTest, WriteSendsOnceAndEmptyTextSendsNothing) {
  Connect();
  EXPECT_EQ(client_.Socket()->WriteText(""), 0);
  EXPECT_EQ(client_.Socket()->WriteText("USER abc\r\n"), 10);
  EXPECT_EQ(host_test::ReceiveUntilQuiet(peer_, 100ms), "USER abc\r\n");
}

// A handler that never reads must not make PumpEvents spin on the same data: each pump announces
// it exactly once.
TEST_F(ClientSocketTest, PumpReturnsWhenTheReadHandlerNeverReads) {
  Connect();
  int reads = 0;
  client_.OnRead = [&](TObject*, TCustomWinSocket* socket) {
    // Reading after many notifications ends an endless stream, so a fault fails instead of hanging.
    if (++reads > 20) socket->ReadAvailableText();
  };
  host_test::SendAll(peer_, "200 ungelesen\r\n");
  ASSERT_TRUE(client_.Socket()->WaitReadable(5s));
  app_.PumpEvents();
  EXPECT_EQ(reads, 1);
  // The unread data is announced again by the next pump, once.
  app_.PumpEvents();
  EXPECT_EQ(reads, 2);
}

// WaitForEvents returns when data arrives but does not raise OnRead. The next pump raises it once
// and reads the data.
TEST_F(ClientSocketTest, WaitEndsWhenDataArrivesAndLeavesItToThePump) {
  Connect();
  host_test::SendAll(peer_, "200\r\n");
  const auto start = std::chrono::steady_clock::now();
  app_.WaitForEvents(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a hang guard, not a timing claim
  EXPECT_FALSE(log_.Saw("Read"));
  app_.PumpEvents();
  EXPECT_EQ(log_.Count("Read"), 1);  // the waiting found it, the pump did not announce it again
  EXPECT_EQ(log_.Received(), "200\r\n");
}

// An exception escaping OnRead is written to stderr as its message plus a period, and pumping
// still delivers the peer's close as Disconnect.
TEST_F(ClientSocketTest, ErrorEscapingAHandlerIsReportedAndDeliveryGoesOn) {
  Connect();
  client_.OnRead = [](TObject*, TCustomWinSocket* socket) {
    socket->ReadAvailableText();
    throw ESocketError("Antwort unbrauchbar");
  };
  host_test::SendAll(peer_, "500\r\n");
  ::close(peer_);
  peer_ = -1;
  ::testing::internal::CaptureStderr();
  const bool disconnected = Pump([&] { return log_.Saw("Disconnect"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "portalshuttle: Antwort unbrauchbar.\n");
  EXPECT_TRUE(disconnected);
}

// The component is destroyed right after SetActive(true), with events still pending. Later pumps
// raise none of them, and the descriptor count shows its socket is gone.
TEST_F(ClientSocketTest, DestroyingTheComponentDropsItsPendingEventsAndSocket) {
  const int descriptors = host_test::OpenDescriptorCount();
  std::vector<std::string> events;
  {
    TClientSocket client(app_);
    client.OnConnecting = [&](TObject*, TCustomWinSocket*) { events.push_back("Connecting"); };
    client.OnDisconnect = [&](TObject*, TCustomWinSocket*) { events.push_back("Disconnect"); };
    client.SetHost("localhost");
    client.SetPort(listener_.Port());
    client.SetActive(true);
  }
  PumpAWhile();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(host_test::OpenDescriptorCount(), descriptors);
}

// Destroying an active client closes its socket without raising OnDisconnect. The connection still
// waits in the listener backlog and is accepted afterwards.
TEST_F(ClientSocketTest, DestroyingAnOpenComponentClosesWithoutDisconnect) {
  const int descriptors = host_test::OpenDescriptorCount();
  int disconnects = 0;
  {
    TClientSocket client(app_);
    client.OnDisconnect = [&](TObject*, TCustomWinSocket*) { ++disconnects; };
    client.SetAddress("127.0.0.1");
    client.SetPort(listener_.Port());
    client.SetActive(true);
    ASSERT_TRUE(Pump([&] { return client.Active(); }));
  }
  PumpAWhile();
  EXPECT_EQ(disconnects, 0);
  peer_ = listener_.Accept();
  ASSERT_GE(peer_, 0);
  EXPECT_EQ(host_test::ReceiveUntilQuiet(peer_, 100ms), "");  // the far side sees the close
  ::close(peer_);
  peer_ = -1;
  EXPECT_EQ(host_test::OpenDescriptorCount(), descriptors);
}

// Every setter throws ESocketError with the same message while the client is active, but a value
// equal to the current one passes.
TEST_F(ClientSocketTest, SettersRefuseChangesWhileActiveButAcceptEqualValues) {
  Connect();
  const std::string refused =
      "Der Wert kann nicht ge\xE4ndert werden, w\xE4hrend der Socket aktiv ist";
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"host", [&] { client_.SetHost("terminal7"); }},
      {"address", [&] { client_.SetAddress("127.0.0.2"); }},
      {"service", [&] { client_.SetService("ftp"); }},
      {"port", [&] { client_.SetPort(client_.Port() + 1); }},
      {"client type", [&] { client_.SetClientType(TClientType::ctBlocking); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    try {
      change();
      ADD_FAILURE() << "changed while active";
    } catch (const ESocketError& error) {
      EXPECT_EQ(error.what(), refused);
    }
  }
  // The host is compared without regard to case: "LOCALHOST" counts as equal, and the stored value
  // stays lower-case.
  EXPECT_NO_THROW(client_.SetHost("LOCALHOST"));
  EXPECT_EQ(client_.Host(), "localhost");
  EXPECT_NO_THROW(client_.SetPort(listener_.Port()));
  EXPECT_NO_THROW(client_.SetClientType(TClientType::ctNonBlocking));

  // Once the client is closed, the host can change freely.
  client_.SetActive(false);
  client_.SetHost("terminal7");
  EXPECT_EQ(client_.Host(), "terminal7");
}

// The message combines the system text, the errno in parentheses and the API name.
TEST(SocketApiErrorTest, NamesTheSystemTextNumberAndApi) {
  EXPECT_STREQ(SocketApiError(ECONNREFUSED, "connect").what(),
               "Windows-Socket-Fehler: Connection refused (111), auf API 'connect'");
}

}  // namespace
}  // namespace ps
