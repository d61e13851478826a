/*
 * Checks TTimer countdowns on a TApplication: defaults, which setter calls restart or cancel a
 * countdown, repeated expiry, and that destroyed, disabled or handler-less timers never fire. It
 * also checks that WaitForEvents only finds an expiry and PumpEvents delivers it.
 * LetTheCountdownRunOut sleeps past the interval without pumping, so a test can act between a due
 * expiry and its delivery. The last test makes a socket reply and an expiry pending at the same
 * pump and checks their order.
 */
#include "host/timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/client_socket.h"
#include "host/loopback_peer.h"

namespace ps {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() {
    timer_.SetInterval(kInterval);
    timer_.SetOnTimer([this](TObject* sender) {
      EXPECT_EQ(sender, &timer_);
      ++expiries_;
    });
  }

  // Lets the countdown run out without delivering it.
  void LetTheCountdownRunOut() { SleepFor(std::chrono::milliseconds(kInterval + 50)); }

  // The 50 ms margin puts the sleep past the deadline. A countdown restarted then still has 300 ms
  // to run when the next pump comes.
  static constexpr int kInterval = 300;
  TApplication app_;
  TTimer timer_{app_};
  int expiries_ = 0;
};

TEST_F(TimerTest, StartsWithIntervalOfOneSecondAndEnabled) {
  TTimer fresh(app_);
  EXPECT_EQ(fresh.Interval(), 1000);
  EXPECT_TRUE(fresh.Enabled());
}

// Each case changes the timer after its countdown has run out but before the expiry is
// delivered. A setter that leaves the countdown alone lets the expiry through; one that disarms
// cancels it, and a fresh countdown has not run out by the pump that follows at once.
TEST_F(TimerTest, OnlyARealChangeRestartsTheCountdown) {
  const struct {
    const char* change;
    std::function<void(TTimer&)> apply;
    bool expires;
  } cases[] = {
      {"nothing", [](TTimer&) {}, true},
      {"the same interval", [](TTimer& t) { t.SetInterval(kInterval); }, true},
      {"enabled again", [](TTimer& t) { t.SetEnabled(true); }, true},
      {"a new interval", [](TTimer& t) { t.SetInterval(kInterval + 1); }, false},
      {"disabled", [](TTimer& t) { t.SetEnabled(false); }, false},
      {"disabled then enabled", [](TTimer& t) { t.SetEnabled(false), t.SetEnabled(true); }, false},
      {"interval 0", [](TTimer& t) { t.SetInterval(0); }, false},
  };
  // Each case uses its own timer, so a restart or cancel in one case cannot carry into another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TTimer timer(app_);
    int expiries = 0;
    timer.SetInterval(kInterval);
    timer.SetOnTimer([&](TObject*) { ++expiries; });
    LetTheCountdownRunOut();
    c.apply(timer);
    app_.PumpEvents();
    EXPECT_EQ(expiries, c.expires ? 1 : 0);
  }
}

TEST_F(TimerTest, NewHandlerRestartsTheCountdown) {
  LetTheCountdownRunOut();
  // Replacing the handler restarts the countdown, so the due expiry is dropped. The += 100 would
  // expose any call of the new handler.
  timer_.SetOnTimer([this](TObject*) { expiries_ += 100; });
  app_.PumpEvents();
  EXPECT_EQ(expiries_, 0);
}

TEST_F(TimerTest, ArmedTimerExpiresAgainAndAgain) {
  timer_.SetInterval(20);
  // With a 20 ms interval the timer re-arms after each expiry, so three arrive well within
  // PumpUntil's 5 s.
  EXPECT_TRUE(host_test::PumpUntil(app_, [&] { return expiries_ >= 3; }));
}

TEST_F(TimerTest, WaitEndsWhenTheCountdownRunsOut) {
  timer_.SetInterval(20);
  const auto start = std::chrono::steady_clock::now();
  app_.WaitForEvents(60s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a hang guard, not a timing claim
  EXPECT_EQ(expiries_, 0);
  app_.PumpEvents();
  EXPECT_EQ(expiries_, 1);
}

TEST_F(TimerTest, NeverExpiresWithoutHandlerOrWhileDisabled) {
  TTimer without_handler(app_);
  // A 1 ms interval with no handler stays silent, as does the disabled fixture timer.
  without_handler.SetInterval(1);
  timer_.SetEnabled(false);
  LetTheCountdownRunOut();
  app_.PumpEvents();
  EXPECT_EQ(expiries_, 0);
}

TEST_F(TimerTest, DestroyedTimerNeverExpires) {
  int expiries = 0;
  {
    TTimer timer(app_);
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject*) { ++expiries; });
    // The sleep lets the countdown run out before destruction, so the pump below would deliver the
    // expiry if it were still queued.
    SleepFor(5ms);
  }
  app_.PumpEvents();
  EXPECT_EQ(expiries, 0);
}

// A reply and the expiry of its countdown, both pending at one pump.
TEST(TimerAndReplyTest, ReplyComesFirstAndDisarmingInItCancelsTheExpiry) {
  for (const bool disarm_in_reply : {true, false}) {
    SCOPED_TRACE(disarm_in_reply ? "reply disarms" : "reply leaves the timer");
    TApplication app;
    host_test::LoopbackListener listener;
    TClientSocket client(app);
    TTimer timer(app);
    std::vector<std::string> events;
    // Disabled while connecting, so no expiry fires before the reply is set up.
    timer.SetEnabled(false);
    timer.SetInterval(50);
    timer.SetOnTimer([&](TObject*) {
      events.push_back("expiry");
      timer.SetEnabled(false);
    });
    client.OnRead = [&](TObject*, TCustomWinSocket* socket) {
      events.push_back("reply " + socket->ReadAvailableText());
      if (disarm_in_reply) timer.SetEnabled(false);
    };
    client.SetAddress("127.0.0.1");
    client.SetPort(listener.Port());
    client.SetActive(true);
    ASSERT_TRUE(host_test::PumpUntil(app, [&] { return client.Active(); }));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    // Arming just before sending makes both the 50 ms expiry and the reply due during the 100 ms
    // sleep.
    timer.SetEnabled(true);
    host_test::SendAll(peer, "230");
    SleepFor(100ms);
    // This first pump finds both pending. The reply runs first, so disarming inside OnRead cancels
    // the expiry before it is delivered.
    app.PumpEvents();
    // The extra rounds show a cancelled expiry does not arrive late. The expiry handler disables
    // the timer, so it fires at most once.
    for (int round = 0; round < 10; ++round) {
      app.WaitForEvents(10ms);
      app.PumpEvents();
    }
    if (disarm_in_reply) {
      EXPECT_THAT(events, ElementsAre("reply 230"));
    } else {
      EXPECT_THAT(events, ElementsAre("reply 230", "expiry"));
    }
    ::close(peer);
  }
}

}  // namespace
}  // namespace ps
