/*
 * Drives WriteJournal against a scripted SqlConnection that records every call it receives and can
 * fail one chosen step with a chosen failure kind for a chosen number of tries. The fixture writes
 * a settings file, copies a fixed entry for each run and captures stdout and stderr. Each test
 * then judges a run by the call list, the printed failure block, the single lost-row line on
 * stderr, the timeout set for each statement, the retries while the database stays busy and the
 * cutting of values too long for their column.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// Records what the journal asks of the database and fails at the step it is told to, with the
// kind of failure it is told to, for the number of tries it is told to (all of them by default).
class RecordingConnection : public SqlConnection {
 public:
  enum class Step { kNone, kConnect, kPrepare, kBind, kExecute };
  // Each failure uses up one of failing_tries; once they are gone the failing step succeeds, which
  // the busy tests use with a count of 3.
  explicit RecordingConnection(Step failing, SqlFailure kind = SqlFailure::kOther,
                               int failing_tries = 1000)
      : failing_(failing), kind_(kind), failing_tries_(failing_tries) {}

  // Every timeout the journal sets is kept in order, one for each statement tried.
  void SetQueryTimeout(std::chrono::seconds timeout) override { timeouts.push_back(timeout); }
  bool Connect(const std::string& alias, const std::string& user,
               const std::string& password) override {
    // The password is part of the record so a test can see that it arrived whole, semicolon
    // included.
    calls.push_back("Connect(" + alias + "," + user + "," + password + ")");
    return Outcome(Step::kConnect);
  }
  bool Prepare(const std::string& statement) override {
    calls.push_back("Prepare");
    prepared = statement;
    return Outcome(Step::kPrepare);
  }
  bool BindText(int position, const std::string& text) override {
    calls.push_back("Bind" + std::to_string(position) + "=" + text);
    return Outcome(Step::kBind);
  }
  bool Execute() override {
    calls.push_back("Execute");
    return Outcome(Step::kExecute);
  }
  // These three keep whatever the last failing Outcome set; a later success leaves them as they
  // were, and before any failure they are empty and kNone.
  const std::string& ErrorText() const override { return error_; }
  std::string FirstDiagnostic() const override { return first_; }
  SqlFailure LastFailure() const override { return failure_; }
  // Returns column_sizes as the test set them; the call is recorded so a test can count the
  // lookups.
  std::map<std::string, std::size_t> TextColumnSizes(const std::string& schema,
                                                     const std::string& table) override {
    calls.push_back("Sizes(" + schema + "." + table + ")");
    return column_sizes;
  }
  void Close() override { calls.push_back("Close"); }

  std::vector<std::string> calls;
  std::vector<std::chrono::seconds> timeouts;
  std::string prepared;
  std::map<std::string, std::size_t> column_sizes;
  // What a failing step leaves as the first diagnostic.
  std::string first_diagnostic = "[HY000] failed here";

 private:
  // Every recorded call ends here. Only the configured step can fail, and only while
  // failing_tries_ lasts; each failure sets the two-line error text, the first diagnostic and the
  // failure kind that the journal reads afterwards.
  bool Outcome(Step step) {
    if (step != failing_) return true;
    if (failing_tries_ == 0) return true;
    --failing_tries_;
    error_ = "[HY000] failed here\n[01000] and more";
    // Read at failure time, so a test may change first_diagnostic after construction and before
    // Run.
    first_ = first_diagnostic;
    failure_ = kind_;
    return false;
  }
  Step failing_;
  SqlFailure kind_;
  int failing_tries_;
  std::string error_;
  std::string first_;
  SqlFailure failure_ = SqlFailure::kNone;
};

class WriteJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Connect later receives alias JOURNAL, user ich and password geh;eim, so a value is
    // everything after the second semicolon of its line; the dialect set here shapes every shown
    // statement below.
    settings_ = temp_.File("96499",
                           "S;Passwort;\n6;Pw;geh;eim\nS;Dialekt;\n11;Dialekt;MYSQL\nS;Benutzer;\n"
                           "5;User;ich\nS;Datenbank;\n3;Alias;JOURNAL\n");
  }

  // Runs the journal against the recording connection and returns what it printed on stdout;
  // what it printed on stderr is left in err_.
  std::string Run(RecordingConnection& database, bool debug) {
    // A copy, so the debug flag can change for each run while entry_ and Shown() stay fixed.
    JournalEntry entry = entry_;
    entry.debug_output = debug;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Nothing is returned; each test judges the run by the captured output, err_ and the
    // connection's records.
    WriteJournal(entry, settings_, database, limits_);
    err_ = ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }

  static long Count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
  }

  // The shown statement for entry_ in the settings' dialect, which debug lines and failure blocks
  // print verbatim.
  std::string Shown() const { return BuildJournalStatement(entry_, "MYSQL").shown_text; }

  ps::testing::TempDir temp_;
  // Initialized from temp_, which is declared first and so already exists.
  const fs::path dir_ = temp_.path();
  std::string settings_;
  std::string err_;
  // Quick pauses keep the retrying cases fast; the waiting time itself is what they vary.
  JournalLimits limits_{std::chrono::milliseconds(60000), std::chrono::seconds(60),
                        std::chrono::milliseconds(1), std::chrono::milliseconds(2)};
  // A download, so the server path is the third field and TRSUSR becomes 'nord'; the status is the
  // four-letter text NULL, bound as text like the rest.
  const JournalEntry entry_{"DNL",       "TERM1", "/data/terminals/nord/Leser.dta",
                            "Leser.dta", "NULL",  false};
};

TEST_F(WriteJournalTest, ConnectsWithTheSettingsAndBindsTheFiveValues) {
  RecordingConnection database(RecordingConnection::Step::kNone);
  // A clean run prints nothing, and its call list holds no Close and no size lookup: connect with
  // alias, user and password from the settings, prepare, five binds at positions 1 to 5, execute.
  EXPECT_EQ(Run(database, false), "");
  EXPECT_EQ(database.calls,
            (std::vector<std::string>{"Connect(JOURNAL,ich,geh;eim)", "Prepare", "Bind1=nord",
                                      "Bind2=DNL", "Bind3=/data/terminals/nord/Leser.dta",
                                      "Bind4=TERM1", "Bind5=NULL", "Execute"}));
  // Only the placeholder form is prepared; the values reach the database through the binds alone.
  EXPECT_EQ(database.prepared, BuildJournalStatement(entry_, "MYSQL").executed_text);
}

TEST_F(WriteJournalTest, DebugOutputNamesPrepareAndTheShownStatement) {
  RecordingConnection database(RecordingConnection::Step::kNone);
  // Query1->Prepare comes first, then ExecSQL: followed by the shown statement.
  EXPECT_EQ(Run(database, true), "Query1->Prepare\nExecSQL:" + Shown() + "\n");
}

TEST_F(WriteJournalTest, EveryFailureIsPrintedWithTheShownStatementAndStopsThere) {
  using Step = RecordingConnection::Step;
  // Any failing step prints this block on stdout, with or without debug: a fixed heading, the
  // shown statement, the whole two-line error text and an empty line; stderr gets only the first
  // diagnostic.
  const std::string failure =
      "Exception bei Datenbank Open\n" + Shown() + "[HY000] failed here\n[01000] and more\n\n";
  struct Case {
    Step step;
    std::string debug_output;
    std::size_t calls;
  };
  // calls counts how far a run got: 1 for Connect alone, 2 with Prepare, 3 up to the first bind,
  // and 8 through all five binds and Execute; none of these failures adds a Close. With debug,
  // Query1->Prepare is printed even when Connect fails, while ExecSQL: appears only once Prepare
  // has succeeded.
  const Case cases[] = {
      {Step::kConnect, "Query1->Prepare\n" + failure, 1},
      {Step::kPrepare, "Query1->Prepare\n" + failure, 2},
      {Step::kBind, "Query1->Prepare\nExecSQL:" + Shown() + "\n" + failure, 3},
      {Step::kExecute, "Query1->Prepare\nExecSQL:" + Shown() + "\n" + failure, 8},
  };
  for (const Case& c : cases) {
    RecordingConnection quiet(c.step);
    EXPECT_EQ(Run(quiet, false), failure);
    EXPECT_EQ(quiet.calls.size(), c.calls);
    EXPECT_EQ(err_,
              "portalshuttle: the journal row of this run is lost: data source \"JOURNAL\" "
              "failed: [HY000] failed here\n");
    RecordingConnection talkative(c.step);
    EXPECT_EQ(Run(talkative, true), c.debug_output);
  }
}

TEST_F(WriteJournalTest, MissingSettingsAreUsedEmpty) {
  // A settings file that does not exist yields an empty alias, user and password; the empty
  // dialect gives no time expression, so the prepared text reads 'VALUES (, ?' just as with an
  // unknown dialect.
  settings_ = (dir_ / "fehlt").string();
  RecordingConnection database(RecordingConnection::Step::kNone);
  Run(database, false);
  ASSERT_FALSE(database.calls.empty());
  EXPECT_EQ(database.calls.front(), "Connect(,,)");
  EXPECT_NE(database.prepared.find("VALUES (, ?"), std::string::npos);
}

TEST_F(WriteJournalTest, EveryStatementIsBoundedByTheQueryTimeout) {
  RecordingConnection database(RecordingConnection::Step::kNone);
  Run(database, false);
  // One successful try sets the timeout once, to the full 60 s, since the 60000 ms waiting time is
  // no shorter; nothing reaches stderr.
  EXPECT_EQ(database.timeouts, std::vector<std::chrono::seconds>{std::chrono::seconds(60)});
  EXPECT_EQ(err_, "");
}

TEST_F(WriteJournalTest, BusyDatabaseIsTriedAfreshUntilItTakesTheRow) {
  using Step = RecordingConnection::Step;
  for (const Step step : {Step::kConnect, Step::kPrepare, Step::kExecute}) {
    // The step is busy three times and then succeeds. Each busy try closes the connection and
    // starts again from Connect, giving 4 connects and 3 closes and ending with the Execute that
    // took the row. Binds repeat only when Execute was the busy step; with Connect or Prepare
    // busy, binding happens once, on the try that succeeds.
    RecordingConnection database(step, SqlFailure::kBusy, 3);
    EXPECT_EQ(Run(database, true), "Query1->Prepare\nExecSQL:" + Shown() + "\n")
        << "the statement is shown once, however often it is tried";
    EXPECT_EQ(err_, "");
    EXPECT_EQ(Count(database.calls, "Connect(JOURNAL,ich,geh;eim)"), 4);
    EXPECT_EQ(Count(database.calls, "Close"), 3);
    EXPECT_EQ(database.calls.back(), "Execute");
    EXPECT_EQ(Count(database.calls, "Bind5=NULL"), step == Step::kExecute ? 4 : 1);
  }
}

TEST_F(WriteJournalTest, DatabaseBusyPastTheLimitLosesTheRowAndSaysSo) {
  // A 30 ms waiting time with pauses of 1 to 2 ms leaves room for several tries before the journal
  // gives up; stderr then says 'stayed busy or locked for 30 ms' instead of 'failed', while stdout
  // shows the usual block.
  limits_.busy_wait = std::chrono::milliseconds(30);
  RecordingConnection database(RecordingConnection::Step::kExecute, SqlFailure::kBusy);
  EXPECT_EQ(Run(database, false), "Exception bei Datenbank Open\n" + Shown() +
                                      "[HY000] failed here\n[01000] and more\n\n");
  EXPECT_EQ(err_,
            "portalshuttle: the journal row of this run is lost: data source \"JOURNAL\" "
            "stayed busy or locked for 30 ms: [HY000] failed here\n");
  EXPECT_GT(Count(database.calls, "Execute"), 1);
  // The statement never runs past the end of the waiting time by more than a second.
  for (const std::chrono::seconds timeout : database.timeouts) {
    // With at most 30 ms left, each try's time rounds up to the one-second floor.
    EXPECT_EQ(timeout, std::chrono::seconds(1));
  }
}

// The first statement's time is the query timeout or the waiting time rounded up to whole seconds,
// whichever is smaller, and never below 1 s: 60000 ms against 60 s gives 60, against 5 s gives 5,
// 2500 ms gives 3, and 0 ms still gives 1.
TEST_F(WriteJournalTest, StatementTimeIsTheQueryTimeoutOrWhatIsLeftOfTheWaitingTime) {
  struct Case {
    std::chrono::milliseconds busy_wait;
    std::chrono::seconds query_timeout;
    std::chrono::seconds first_timeout;
  };
  const Case cases[] = {
      {std::chrono::milliseconds(60000), std::chrono::seconds(60), std::chrono::seconds(60)},
      {std::chrono::milliseconds(60000), std::chrono::seconds(5), std::chrono::seconds(5)},
      {std::chrono::milliseconds(2500), std::chrono::seconds(60), std::chrono::seconds(3)},
      {std::chrono::milliseconds(0), std::chrono::seconds(60), std::chrono::seconds(1)},
  };
  for (const Case& c : cases) {
    limits_.busy_wait = c.busy_wait;
    limits_.query_timeout = c.query_timeout;
    RecordingConnection database(RecordingConnection::Step::kNone);
    Run(database, false);
    ASSERT_EQ(database.timeouts.size(), 1u);
    EXPECT_EQ(database.timeouts[0], c.first_timeout) << c.busy_wait.count();
  }
}

TEST_F(WriteJournalTest, ValueTooLongIsShortenedToItsColumnAndSaidOnStderr) {
  // Execute fails once as too long. The journal then fetches the column sizes once, cuts TRSFILE's
  // 30-character '/data/terminals/nord/Leser.dta' to its 20 characters and runs again, which
  // succeeds. 'nord' fits TRSUSR's 4 exactly and 'TERM1' is under 100, so only TRSFILE is
  // reported, on stderr, and stdout stays empty.
  RecordingConnection database(RecordingConnection::Step::kExecute, SqlFailure::kValueTooLong, 1);
  database.column_sizes = {{"TRSUSR", 4}, {"TRSFILE", 20}, {"TRSTRM", 100}};
  EXPECT_EQ(Run(database, false), "");
  EXPECT_EQ(err_,
            "portalshuttle: journal column TRSFILE holds 20 characters: its value of 30 "
            "characters was stored shortened to 20\n");
  EXPECT_EQ(Count(database.calls, "Sizes(VARAVIVO.O2008TRANSPROT)"), 1);
  ASSERT_EQ(database.calls.back(), "Execute");
  // The last six calls are the retry's binds and Execute, with the cut path in position 3.
  const std::vector<std::string> last_try(database.calls.end() - 6, database.calls.end());
  EXPECT_EQ(last_try,
            (std::vector<std::string>{"Bind1=nord", "Bind2=DNL", "Bind3=/data/terminals/nord",
                                      "Bind4=TERM1", "Bind5=NULL", "Execute"}));
}

TEST_F(WriteJournalTest, ValueTooLongForAColumnOfUnknownSizeLosesTheRowAndSaysSo) {
  // Nothing can be cut when no size is known, or when the known sizes already hold the values (30
  // for the 30-character path, 4 for 'NULL'), so the row is lost after a single Execute and
  // reported like any other failure.
  for (const std::map<std::string, std::size_t>& sizes :
       {std::map<std::string, std::size_t>{},
        std::map<std::string, std::size_t>{{"TRSFILE", 30}, {"TRSSTA", 4}}}) {
    RecordingConnection database(RecordingConnection::Step::kExecute, SqlFailure::kValueTooLong);
    database.column_sizes = sizes;
    EXPECT_EQ(Run(database, false), "Exception bei Datenbank Open\n" + Shown() +
                                        "[HY000] failed here\n[01000] and more\n\n");
    EXPECT_EQ(err_,
              "portalshuttle: the journal row of this run is lost: data source "
              "\"JOURNAL\" failed: [HY000] failed here\n");
    EXPECT_EQ(Count(database.calls, "Execute"), 1) << "nothing could be shortened";
  }
}

// Drivers spread a message over lines and may pass on any bytes a server sent: the lost row's
// line stays one line, and nothing in it can act on a terminal.
TEST_F(WriteJournalTest, LostRowLineShowsTheFirstDiagnosticOnOneMaskedLine) {
  // Line breaks, tabs and CR-LF between words become one space and a trailing line break is
  // dropped; in the third case each control byte and the byte above 127 becomes one '?', while the
  // printable text stays as it is.
  const struct {
    std::string diagnostic;
    std::string shown;
  } cases[] = {
      {"[08001] connection to server failed: Connection refused\n\tIs the server running?\n",
       "[08001] connection to server failed: Connection refused Is the server running?"},
      {"[42P01] ERROR: relation does not exist;\r\nError while preparing parameters",
       "[42P01] ERROR: relation does not exist; Error while preparing parameters"},
      {"[HY000] \x1b]0;owned\x07 \x9b"
       "2J",
       "[HY000] ?]0;owned? ?2J"},
  };
  for (const auto& c : cases) {
    RecordingConnection database(RecordingConnection::Step::kConnect);
    database.first_diagnostic = c.diagnostic;
    // The connection fails at Connect, so the first diagnostic set here is the only source of the
    // stderr text.
    Run(database, false);
    EXPECT_EQ(err_,
              "portalshuttle: the journal row of this run is lost: data source \"JOURNAL\" "
              "failed: " +
                  c.shown + "\n");
  }
}

}  // namespace
}  // namespace ps
