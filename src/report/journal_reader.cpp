/*
 * Reads the journal rows the report needs. It checks the settings file, builds the query for the
 * configured dialect and window, connects through ODBC, binds the parameters and executes, then
 * turns each fetched row into a JournalRun appended to `runs`. It returns an empty text on
 * success, and otherwise a message naming the step that failed. Rows appended before a fetch
 * failure stay in `runs`.
 */
#include "report/journal_reader.h"

#include <cstdlib>
#include <optional>

#include "common/text.h"
#include "journal/journal_limits.h"
#include "journal/journal_settings.h"
#include "journal/odbc.h"
#include "report/display_text.h"
#include "report/report_query.h"
#include "settings/ini_reader.h"

namespace ps::report {
namespace {

std::string Shown(const std::optional<std::u16string>& value) {
  // A NULL column becomes an empty text; any other value has its control characters masked by
  // DisplayText.
  return value ? DisplayText(*value) : std::string();
}

JournalRun RunFromRow(const std::vector<std::optional<std::u16string>>& row) {
  JournalRun run;
  run.terminal = Shown(row[kTerminal]);
  run.transfer_typ = Shown(row[kTransferTyp]);
  run.time = Shown(row[kTime]);
  run.status = Shown(row[kStatus]);
  // strtol yields 0 for empty or non-numeric text: "3" gives 3, NULL gives 0.
  run.run_number = std::strtol(Shown(row[kRunNumber]).c_str(), nullptr, 10);
  // Only exactly "1" counts as inside the window; "0", NULL or any other text counts as outside.
  run.in_window = Shown(row[kInWindow]) == "1";
  return run;
}

std::string Failure(const std::string& what, const std::string& alias,
                    const OdbcConnection& database) {
  return what + " data source \"" + alias + "\": " + database.ErrorText();
}

}  // namespace

std::string ReadJournalRuns(const std::string& settings_path, int hours,
                            std::vector<JournalRun>& runs) {
  if (!SettingsFileExists(settings_path)) {
    return "settings file " + MaskControlBytes(AbsoluteSettingsPath(settings_path)) + " not found";
  }
  const JournalDatabase journal = ReadJournalDatabase(settings_path);
  const std::string& alias = journal.alias;
  const std::string& dialect = journal.dialect;
  const std::optional<ReportQuery> query = BuildReportQuery(dialect, hours);
  // Without a query for the dialect, nothing is connected; the message lists the dialects
  // BuildReportQuery accepts.
  if (!query) {
    return "dialect \"" + MaskControlBytes(dialect) + "\" in " +
           MaskControlBytes(AbsoluteSettingsPath(settings_path)) +
           " is not one the report reads (SQLITE, MYSQL, POSTGRESQL)";
  }

  OdbcConnection database;
  // Set before Connect, so the limit is in place for every statement that follows.
  database.SetQueryTimeout(JournalLimits{}.query_timeout);
  if (!database.Connect(alias, journal.user, journal.password)) {
    return Failure("cannot connect to", alias, database);
  }
  if (!database.Prepare(query->text))
    return Failure("cannot prepare the query on", alias, database);
  for (std::size_t i = 0; i < query->parameters.size(); ++i) {
    // ODBC parameters are numbered from 1, so parameters[i] binds to position i + 1.
    if (!database.BindText(static_cast<int>(i + 1), query->parameters[i])) {
      return Failure("cannot bind the query's values on", alias, database);
    }
  }
  if (!database.Execute()) return Failure("cannot read the journal from", alias, database);

  std::vector<std::optional<std::u16string>> row;
  for (;;) {
    // `row` is refilled on each call; the loop leaves only through kEnd or kFailed.
    switch (database.FetchTexts(kColumnCount, row)) {
      case OdbcConnection::Fetched::kRow:
        runs.push_back(RunFromRow(row));
        break;
      case OdbcConnection::Fetched::kEnd:
        return {};
      case OdbcConnection::Fetched::kFailed:
        return Failure("cannot fetch the journal's rows from", alias, database);
    }
  }
}

}  // namespace ps::report
