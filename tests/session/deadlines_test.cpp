// Every limit of the session on a stepped clock: the reply timers, the upload's silence limit, the
// rate floor in both directions and the stalled command line, each asserted to the millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "checksum/crc16.h"
#include "session/data_module.h"
#include "session/rate_floor.h"
#include "support/scripted_connection.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

using namespace std::chrono_literals;
using ps::testing::ManualClock;
using ps::testing::ScriptedConnection;

const std::vector<std::string> kLogin = {"200", "331USER PSHUTTL01012026000000",
                                         "230PASS PSHUTTL01012026000000"};

std::string UploadEnd(const std::string& body) {
  return "250 END " + CrcText(Crc16(body.data(), static_cast<std::uint32_t>(body.size()))) + "\r\n";
}

class SessionDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.CommandScript = &script_;
    module_.StatusText = "NULL";
    module_.TargetFile = (temp_.path() / "B.dta").string();
    module_.Pause = [](std::chrono::milliseconds) {};
  }

  // The script's login lines and `lines`, with the session waiting for the reply to line `at`.
  void Script(std::vector<std::string> lines, int at) {
    script_ = kLogin;
    script_.insert(script_.end(), lines.begin(), lines.end());
    module_.ScriptIndex = at;
  }

  // One read event from the terminal, as the connection would deliver it.
  void Read() { module_.ClientSocket1Read(nullptr, &terminal_); }

  // Lets `step` pass and delivers whatever timer falls due.
  void Pass(MonotonicClock::duration step) {
    clock_.Advance(step);
    app_.PumpEvents();
  }

  MonotonicClock::duration Elapsed() const { return clock_.Now() - start_; }

  bool TimedOut() const {
    return module_.ExchangeEnded() && module_.StatusText == "Terminal Timeout" &&
           module_.ResultCode == 99;
  }

  ps::testing::TempDir temp_;
  ManualClock clock_;
  TApplication app_{clock_};
  TDataModule1 module_{app_};
  ScriptedConnection terminal_{clock_};
  std::vector<std::string> script_;
  const MonotonicClock::time_point start_ = clock_.Now();
};

TEST_F(SessionDeadlineTest, GreetingIsAwaitedForExactlyFiveSeconds) {
  Script({}, 0);
  module_.ClientSocket1Connect(nullptr, &terminal_);
  Pass(4999ms);
  EXPECT_FALSE(module_.ExchangeEnded());
  Pass(1ms);
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
}

TEST_F(SessionDeadlineTest, EachCommandsReplyIsAwaitedForExactlyOneMinute) {
  Script({}, 0);
  terminal_.Reply("200 ready\r\n");
  Read();
  EXPECT_EQ(terminal_.Written(), "USER PSHUTTL01012026000000\r\n");
  Pass(59999ms);
  EXPECT_FALSE(module_.ExchangeEnded());
  Pass(1ms);
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
}

// The upload's data may pause for just under a minute; a full minute of silence ends the run.
TEST_F(SessionDeadlineTest, UploadGivesUpAfterExactlyOneMinuteOfSilence) {
  const std::string body = "abc\r\n";
  for (const auto silence : {MonotonicClock::duration(59999ms), MonotonicClock::duration(60s)}) {
    SCOPED_TRACE(silence.count());
    ManualClock clock;
    TApplication app(clock);
    TDataModule1 module(app);
    std::vector<std::string> script = kLogin;
    script.push_back("200UPLOADFILE x");
    module.CommandScript = &script;
    module.ScriptIndex = 3;
    module.TargetFile = module_.TargetFile;
    ScriptedConnection terminal(clock);
    terminal.Reply("200 BEGIN 5\r\nab").Silence(silence).Reply("c\r\n" + UploadEnd(body));
    module.ClientSocket1Read(nullptr, &terminal);
    const bool timed_out = silence >= 60s;
    EXPECT_EQ(module.StatusText == "Terminal Timeout", timed_out) << module.StatusText;
    EXPECT_EQ(module.ResultCode, timed_out ? 99 : 0);
    EXPECT_EQ(clock.Now() - MonotonicClock::time_point{}, timed_out ? 60s : silence);
  }
}

// One byte every 50 s is never silent for a minute, but far below the floor.
TEST_F(SessionDeadlineTest, UploadTricklingBelowTheFloorEndsOneMinuteAfterItsFirstLine) {
  Script({"200UPLOADFILE x", "200DELETEFILE y"}, 3);
  module_.DeleteFlag = "1";
  terminal_.Reply("200 BEGIN 100000\r\n");
  for (int byte = 0; byte < 10; ++byte) terminal_.Silence(50s).Reply("x");
  Read();
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
  EXPECT_EQ(Elapsed(), 60s);
  EXPECT_EQ(script_.size(), 4u) << "the delete line is dropped";
  EXPECT_EQ(terminal_.Written(), "");
}

// The reply's first line arrives in pieces, each well inside the silence limit; it must be whole
// within a minute of the reply's start, or a terminal could stretch its 1 KiB over many hours.
TEST_F(SessionDeadlineTest, UploadFirstLineMustBeCompleteWithinOneMinute) {
  const std::string body = "abc\r\n";
  struct Case {
    MonotonicClock::duration last_piece_after;
    bool stored;
  };
  for (const Case& c : {Case{29999ms, true}, Case{30s, false}}) {
    SCOPED_TRACE(c.last_piece_after.count());
    ManualClock clock;
    TApplication app(clock);
    TDataModule1 module(app);
    std::vector<std::string> script = kLogin;
    script.push_back("200UPLOADFILE x");
    script.push_back("200DELETEFILE x");
    module.CommandScript = &script;
    module.ScriptIndex = 3;
    module.DeleteFlag = "1";
    module.TargetFile = module_.TargetFile;
    ScriptedConnection terminal(clock);
    terminal.Reply("200 BEG").Silence(30s).Reply("IN 5").Silence(c.last_piece_after);
    terminal.Reply("\r\n" + body + UploadEnd(body));
    module.ClientSocket1Read(nullptr, &terminal);
    EXPECT_EQ(module.ResultCode, c.stored ? 0 : 99) << module.StatusText;
    if (c.stored) {
      EXPECT_EQ(clock.Now() - MonotonicClock::time_point{}, 59999ms);
      EXPECT_EQ(terminal.Written(), "DELETEFILE x\r\n");
    } else {
      EXPECT_EQ(module.StatusText, "Terminal Timeout");
      EXPECT_EQ(clock.Now() - MonotonicClock::time_point{}, 60s);
      EXPECT_EQ(script.size(), 4u) << "the delete line is dropped";
      EXPECT_EQ(terminal.Written(), "");
    }
  }
}

// A first line trickled a byte every 50 s never meets the silence limit, but ends at the floor.
TEST_F(SessionDeadlineTest, UploadTricklingItsFirstLineEndsOneMinuteAfterTheReplyBegan) {
  Script({"200UPLOADFILE x"}, 3);
  terminal_.Reply("200 BEGIN ");
  for (int byte = 0; byte < 10; ++byte) terminal_.Silence(50s).Reply("1");
  Read();
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
  EXPECT_EQ(Elapsed(), 60s);
}

TEST_F(SessionDeadlineTest, UploadKeepingToTheFloorIsStored) {
  const std::string body(5 * RateFloor::kLeastBytes, 'd');
  Script({"200UPLOADFILE x"}, 3);
  terminal_.Reply("200 BEGIN " + std::to_string(body.size()) + "\r\n");
  for (std::size_t at = 0; at < body.size(); at += RateFloor::kLeastBytes) {
    terminal_.Silence(59s).Reply(body.substr(at, RateFloor::kLeastBytes));
  }
  terminal_.Silence(59s).Reply(UploadEnd(body));
  Read();
  EXPECT_EQ(module_.ResultCode, 0) << module_.StatusText;
  EXPECT_EQ(Elapsed(), 6 * 59s);
}

class DownloadDeadlineTest : public SessionDeadlineTest {
 protected:
  void StartDownload(std::size_t size) {
    module_.SourceFile = temp_.File("Leser.dta", std::string(size, 'L'));
    Script({"200DOWNLOADFILE BEGIN TYP=1 \"t\" 0 /C:", "250DOWNLOADFILE END "}, 3);
    terminal_.Reply("200 go\r\n");
    Read();
  }
};

TEST_F(DownloadDeadlineTest, TerminalTakingLessThanTheFloorEndsTheRunAfterOneMinute) {
  terminal_.AcceptAtRate(1000, 10s);  // 6000 bytes a minute
  StartDownload(64 * 1024);
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
  EXPECT_EQ(Elapsed(), 60s);
  EXPECT_EQ(terminal_.Written().size(), 6000u);
  EXPECT_EQ(terminal_.Written().find("DOWNLOADFILE END"), std::string::npos);
}

TEST_F(DownloadDeadlineTest, TerminalTakingTheFloorsWorthEachMinuteGetsTheWholeFile) {
  terminal_.AcceptAtRate(RateFloor::kLeastBytes, 59s);
  StartDownload(3 * RateFloor::kLeastBytes);
  EXPECT_FALSE(module_.ExchangeEnded()) << module_.StatusText;
  EXPECT_EQ(module_.ScriptIndex, 4);
  EXPECT_EQ(terminal_.Written().substr(3 * RateFloor::kLeastBytes, 17), "DOWNLOADFILE END ");
}

TEST_F(SessionDeadlineTest, CommandLineNotTakenWithinAMinuteEndsTheRun) {
  Script({"200DELETEFILE 0000 1 x"}, 2);
  terminal_.AcceptAtRate(5, 1h);
  terminal_.Reply("230 in\r\n");
  Read();
  EXPECT_TRUE(TimedOut()) << module_.StatusText;
  EXPECT_EQ(Elapsed(), 60s);
  EXPECT_EQ(terminal_.Written(), "DELET");
}

TEST_F(SessionDeadlineTest, CommandLinesArriveWholeThroughASlowConnection) {
  Script({"200DELETEFILE 0000 1 x"}, 2);
  terminal_.AcceptAtMost(3);
  terminal_.RefuseEveryOtherSend();
  terminal_.Reply("230 in\r\n");
  Read();
  EXPECT_EQ(terminal_.Written(), "DELETEFILE 0000 1 x\r\n");
  EXPECT_EQ(module_.ScriptIndex, 3);
  EXPECT_FALSE(module_.ExchangeEnded());
}

}  // namespace
}  // namespace ps
