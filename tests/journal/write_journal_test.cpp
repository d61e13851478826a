#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// Records what the journal asks of the database and fails at the step it is told to.
class RecordingConnection : public SqlConnection {
 public:
  enum class Step { kNone, kConnect, kPrepare, kBind, kExecute };
  explicit RecordingConnection(Step failing) : failing_(failing) {}

  bool Connect(const std::string& alias, const std::string& user,
               const std::string& password) override {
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
  const std::string& ErrorText() const override { return error_; }

  std::vector<std::string> calls;
  std::string prepared;

 private:
  bool Outcome(Step step) {
    if (step != failing_) return true;
    error_ = "[HY000] failed here";
    return false;
  }
  Step failing_;
  std::string error_;
};

class WriteJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = temp_.File("96499",
                           "S;Passwort;\n6;Pw;geh;eim\nS;Dialekt;\n11;Dialekt;MYSQL\nS;Benutzer;\n"
                           "5;User;ich\nS;Datenbank;\n3;Alias;JOURNAL\n");
  }

  // Runs the journal against the recording connection and returns what it printed.
  std::string Run(RecordingConnection& database, bool debug) {
    JournalEntry entry = entry_;
    entry.DebugOutput = debug;
    ::testing::internal::CaptureStdout();
    WriteJournal(entry, settings_, database);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string Shown() const { return BuildJournalStatement(entry_, "MYSQL").ShownText; }

  ps::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
  std::string settings_;
  const JournalEntry entry_{"DNL",       "TERM1", "/data/terminals/nord/Leser.dta",
                            "Leser.dta", "NULL",  false};
};

TEST_F(WriteJournalTest, ConnectsWithTheSettingsAndBindsTheFiveValues) {
  RecordingConnection database(RecordingConnection::Step::kNone);
  EXPECT_EQ(Run(database, false), "");
  EXPECT_EQ(database.calls,
            (std::vector<std::string>{"Connect(JOURNAL,ich,geh;eim)", "Prepare", "Bind1=nord",
                                      "Bind2=DNL", "Bind3=/data/terminals/nord/Leser.dta",
                                      "Bind4=TERM1", "Bind5=NULL", "Execute"}));
  EXPECT_EQ(database.prepared, BuildJournalStatement(entry_, "MYSQL").ExecutedText);
}

TEST_F(WriteJournalTest, DebugOutputNamesPrepareAndTheShownStatement) {
  RecordingConnection database(RecordingConnection::Step::kNone);
  EXPECT_EQ(Run(database, true), "Query1->Prepare\nExecSQL:" + Shown() + "\n");
}

TEST_F(WriteJournalTest, EveryFailureIsPrintedWithTheShownStatementAndStopsThere) {
  using Step = RecordingConnection::Step;
  const std::string failure =
      "Exception bei Datenbank Open\n" + Shown() + "[HY000] failed here\n\n";
  struct Case {
    Step step;
    std::string debug_output;
    std::size_t calls;
  };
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
    RecordingConnection talkative(c.step);
    EXPECT_EQ(Run(talkative, true), c.debug_output);
  }
}

TEST_F(WriteJournalTest, MissingSettingsAreUsedEmpty) {
  settings_ = (dir_ / "fehlt").string();
  RecordingConnection database(RecordingConnection::Step::kNone);
  Run(database, false);
  ASSERT_FALSE(database.calls.empty());
  EXPECT_EQ(database.calls.front(), "Connect(,,)");
  EXPECT_NE(database.prepared.find("VALUES (, ?"), std::string::npos);
}

}  // namespace
}  // namespace ps
