/*
 * Tests the host application and its event loop. TApplication derives a title from an executable
 * path and prefixes that title to reported errors. The process-wide Application() must also carry
 * the events of timers and client sockets built without naming an application. The EventLoopTest
 * cases each use their own TApplication's loop and pin down its rules: posted events are delivered
 * oldest first, cancelled and forgotten events are dropped, timer expiries come after pending
 * events, a wait refuses when nothing could ever arrive, and a readable descriptor ends a wait.
 */
#include "host/application.h"

#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/client_socket.h"
#include "host/event_loop.h"
#include "host/loopback_peer.h"
#include "host/timer.h"

namespace ps {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Only the last extension of the file name is dropped, and dots in folder names are ignored:
// "dir.d/tool" gives "tool". The first character is kept as it is, and the rest is lower-cased:
// "PortalShuttle.exe" gives "Portalshuttle".
TEST(ApplicationTitleTest, IsTheFileNameWithoutExtensionLowerCasedAfterTheFirstCharacter) {
  const struct {
    const char* argv0;
    const char* title;
  } cases[] = {
      {"/usr/local/bin/portalshuttle", "portalshuttle"},
      {"./build/PortalShuttle.exe", "Portalshuttle"},
      {"PORTALSHUTTLE", "Portalshuttle"},
      {"/opt/\xC4RGER.v2.bin", "\xC4rger.v2"},
      {"dir.d/tool", "tool"},
  };
  for (const auto& c : cases) {
    // A fresh application for each case, so no title carries over from the previous case.
    TApplication app;
    app.SetTitleFromPath(c.argv0);
    EXPECT_EQ(app.Title(), c.title) << c.argv0;
  }
}

// A full stop is added only when the last byte ranks above '.': "Pfad/" ends in '/' (0x2F) and
// gains one, while "Bindestrich-" ends in '-' (0x2D) and does not. Bytes from 0x80 up also count
// as above. An empty message gets none.
TEST(ReportErrorTest, WritesTitleAndMessageWithAFullStopAfterBytesAboveIt) {
  const struct {
    std::string message;
    std::string line;
  } cases[] = {
      {"Asynchroner Socket-Fehler 111", "portalshuttle: Asynchroner Socket-Fehler 111.\n"},
      {"schon mit Punkt.", "portalshuttle: schon mit Punkt.\n"},
      {"auf API 'recv'", "portalshuttle: auf API 'recv'\n"},
      {"Bindestrich-", "portalshuttle: Bindestrich-\n"},
      {"Pfad/", "portalshuttle: Pfad/.\n"},
      {"ge\xF6"
       "ffnet \xE4",
       "portalshuttle: ge\xF6"
       "ffnet \xE4.\n"},
      {"", "portalshuttle: \n"},
  };
  for (const auto& c : cases) {
    // A fresh TApplication reports under "portalshuttle", as every expected line shows.
    TApplication app;
    ::testing::internal::CaptureStderr();
    app.ReportError(std::runtime_error(c.message));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

// The driver pumps Application() while the session's timer and socket are made without naming an
// application: their events must reach that one loop, or the run would wait for nothing.
TEST(ProcessApplicationTest, DeliversTheEventsOfComponentsMadeWithoutAnApplication) {
  TTimer timer;
  int expiries = 0;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TObject*) {
    ++expiries;
    // Disabled inside its own handler, so the timer fires once.
    timer.SetEnabled(false);
  });
  // WaitForNextEvent returns true only when something could still arrive, so false here means the
  // timer never reached the process's loop.
  ASSERT_TRUE(Application().WaitForNextEvent()) << "the timer is not armed on the process's loop";
  Application().PumpEvents();
  EXPECT_EQ(expiries, 1);

  host_test::LoopbackListener listener;
  TClientSocket client;
  std::vector<std::string> events;
  client.OnConnecting = [&](TObject*, TCustomWinSocket*) { events.push_back("Connecting"); };
  client.OnConnect = [&](TObject*, TCustomWinSocket*) { events.push_back("Connect"); };
  client.SetAddress("127.0.0.1");
  client.SetPort(listener.Port());
  client.SetActive(true);
  // Pumps the process's loop until the connect has completed.
  EXPECT_TRUE(host_test::PumpUntil(Application(), [&] { return client.Active(); }));
  EXPECT_THAT(events, ElementsAre("Connecting", "Connect"));
}

// main names the process's application after the executable; an error escaping any handler on the
// process's loop carries that caption.
TEST(ProcessApplicationTest, ReportsAnEscapingErrorUnderTheTitleGivenToIt) {
  // The process's application is shared by every test in this binary, so its title is set back
  // after the capture.
  Application().SetTitleFromPath("/usr/bin/Terminalkopie");
  TTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TObject*) {
    // Disabled before throwing, so the error escapes once and the timer does not fire again.
    timer.SetEnabled(false);
    throw std::runtime_error("Zeitgeber gescheitert");
  });
  EXPECT_TRUE(Application().WaitForNextEvent());
  ::testing::internal::CaptureStderr();
  Application().PumpEvents();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  Application().SetTitleFromPath("portalshuttle");
  EXPECT_EQ(reported, "Terminalkopie: Zeitgeber gescheitert.\n");
}

class EventLoopTest : public ::testing::Test {
 protected:
  void Pump() { app_.PumpEvents(); }

  TApplication app_;
  // Bound after app_ has been built, because app_ is declared first.
  EventLoop& loop_ = app_.Loop();
  std::vector<std::string> delivered_;
};

TEST_F(EventLoopTest, DeliversOldestFirstIncludingEventsPostedMeanwhile) {
  loop_.Post(this, [&] {
    delivered_.push_back("first");
    loop_.Post(this, [&] { delivered_.push_back("raised by first"); });
  });
  loop_.Post(this, [&] { delivered_.push_back("second"); });
  EXPECT_TRUE(delivered_.empty());
  Pump();
  // Events posted during a pump are queued behind the ones already waiting, and the same pump
  // still delivers them.
  EXPECT_THAT(delivered_, ElementsAre("first", "second", "raised by first"));
}

TEST_F(EventLoopTest, ReportsAnEscapingErrorAndDeliversTheNextEvent) {
  loop_.Post(this, [] { throw std::runtime_error("Handler gescheitert"); });
  loop_.Post(this, [&] { delivered_.push_back("next"); });
  ::testing::internal::CaptureStderr();
  Pump();
  // The escaping error is reported under the application's title with a full stop, and the pump
  // goes on to the next event.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "portalshuttle: Handler gescheitert.\n");
  EXPECT_THAT(delivered_, ElementsAre("next"));
}

TEST_F(EventLoopTest, CancelledAndForgottenEventsAreNotDelivered) {
  int other_owner = 0;
  const auto ticket = loop_.Post(this, [&] { delivered_.push_back("cancelled"); });
  loop_.Post(&other_owner, [&] { delivered_.push_back("forgotten"); });
  loop_.Post(this, [&] { delivered_.push_back("kept"); });
  // Cancel drops a single posted event by its ticket. ForgetOwner drops every event of one owner
  // and leaves the rest.
  loop_.Cancel(ticket);
  loop_.ForgetOwner(&other_owner);
  Pump();
  EXPECT_THAT(delivered_, ElementsAre("kept"));
}

TEST_F(EventLoopTest, WaitReturnsAtOnceWhenAnEventIsQueuedAndDeliversNothing) {
  loop_.Post(this, [&] { delivered_.push_back("posted"); });
  const auto start = std::chrono::steady_clock::now();
  app_.WaitForEvents(60s);
  // WaitForEvents only waits; delivery is left to PumpEvents.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a hang, not a timing claim
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(EventLoopTest, ExpiryComesOnlyAfterThePendingEvents) {
  loop_.ArmTimer(1ms, [&] { delivered_.push_back("expiry"); });
  // The timer is already due before the pump, yet its expiry waits until the queue, including
  // events raised meanwhile, is empty.
  SleepFor(5ms);
  loop_.Post(this, [&] {
    delivered_.push_back("event");
    loop_.Post(this, [&] { delivered_.push_back("raised by event"); });
  });
  Pump();
  EXPECT_THAT(delivered_, ElementsAre("event", "raised by event", "expiry"));
}

TEST_F(EventLoopTest, PumpReturnsWhenAnExpiryHandlerOutlastsItsInterval) {
  int timer = 0;
  // timer is captured by reference and is assigned before any pump, so the handler always sees the
  // real id.
  timer = loop_.ArmTimer(1ms, [&] {
    delivered_.push_back("expiry");
    // The handler outlasts its 1 ms interval, so the timer is due again when the handler returns.
    // One pump must still deliver one expiry and return.
    SleepFor(5ms);
    // Stopping after many expiries makes a loop that never returns fail instead of hang.
    if (delivered_.size() > 20) loop_.DisarmTimer(timer);
  });
  SleepFor(5ms);
  Pump();
  EXPECT_THAT(delivered_, ElementsAre("expiry"));
}

TEST_F(EventLoopTest, WaitForNextRefusesWhenNothingCouldEverArrive) {
  EXPECT_FALSE(app_.WaitForNextEvent());
  // A disarmed timer no longer counts as something that could arrive.
  const int timer = loop_.ArmTimer(1h, [] {});
  loop_.DisarmTimer(timer);
  EXPECT_FALSE(app_.WaitForNextEvent());
}

// One wait lasts until the timer is due: nothing wakes the loop in between to find nothing.
TEST_F(EventLoopTest, WaitForNextSleepsThroughToTheNextDeadline) {
  loop_.ArmTimer(300ms, [&] { delivered_.push_back("expiry"); });
  EXPECT_TRUE(app_.WaitForNextEvent());
  Pump();
  EXPECT_THAT(delivered_, ElementsAre("expiry"));
}

TEST_F(EventLoopTest, WaitForNextEndsWhenAWatchedDescriptorIsReady) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  loop_.Watch(this, ends[0], POLLIN, [&](short) {
    char byte;
    if (::read(ends[0], &byte, 1) == 1) delivered_.push_back("readable");
  });
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  // Written before the wait, so the descriptor is already readable when the wait begins.
  EXPECT_TRUE(app_.WaitForNextEvent());  // with no timer armed, only the descriptor can end it
  Pump();
  EXPECT_THAT(delivered_, ElementsAre("readable"));
  // The watch is removed before the pipe is closed, so the loop never polls a closed descriptor.
  loop_.ForgetOwner(this);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace ps
