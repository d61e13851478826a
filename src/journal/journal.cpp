#include "journal/journal.h"

#include <cstdio>

#include "common/text.h"
#include "journal/journal_settings.h"
#include "journal/odbc.h"
#include "journal/row_insert.h"

namespace ps {
namespace {

// The statement's lines are sent joined, each followed by CR LF.
std::string JoinLines(const std::string (&lines)[4]) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Duration(std::chrono::milliseconds duration) {
  if (duration.count() > 0 && duration.count() % 1000 == 0)
    return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// The database's words made one line: line breaks and tabs become single blanks (drivers format
// their messages over several lines), and every other byte a terminal acts on is masked.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return MaskControlBytes(line);
}

// The one line on stderr for a row that could not be stored, with the database's first
// diagnostic; all of them are on stdout, where the journal has always printed them.
std::string LostRowNotice(const std::string& alias, const SqlConnection& database,
                          const JournalLimits& limits) {
  const std::string why = database.LastFailure() == SqlFailure::kBusy
                              ? "stayed busy or locked for " + Duration(limits.busy_wait)
                              : "failed";
  return "portalshuttle: the journal row of this run is lost: data source \"" +
         MaskControlBytes(alias) + "\" " + why + ": " + OneLine(database.FirstDiagnostic());
}

}  // namespace

std::string TimestampExpression(const std::string& dialect) {
  if (dialect == "ORACLE") return "sysdate";
  if (dialect == "MSSQL") return "getdate()";
  if (dialect == "MYSQL" || dialect == "POSTGRESQL" || dialect == "SQLITE") {
    return "CURRENT_TIMESTAMP";
  }
  return {};
}

std::string ServerPath(const JournalEntry& entry) {
  if (EqualsIgnoringCase(entry.transfer_typ, "DNL")) return entry.source_file;
  if (EqualsIgnoringCase(entry.transfer_typ, "UPL")) return entry.target_file;
  return {};
}

std::string TrsUsrFromPath(const std::string& path) {
  if (path.find('/') == std::string::npos) return "unknown";
  std::string rest = path;
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.erase(0, slash + 1);
  }
  const std::size_t slash = rest.find('/');
  return slash == std::string::npos ? std::string() : rest.substr(0, slash);
}

JournalStatement BuildJournalStatement(const JournalEntry& entry, const std::string& dialect) {
  const std::string expression = TimestampExpression(dialect);
  const std::string trsusr = TrsUsrFromPath(ServerPath(entry));
  const std::string head =
      "INSERT INTO VARAVIVO.O2008TRANSPROT (TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA)";
  const std::string shown[4] = {
      head,
      "VALUES (" + expression + ", '" + trsusr + "', '" + entry.transfer_typ + "', ",
      "'" + entry.source_file + "', '" + entry.terminal_name + "', ",
      "'" + entry.status_text + "')",
  };
  // The same lines with markers; an empty expression stays empty, so the database rejects the
  // executed statement just as it would the shown one.
  const std::string executed[4] = {head, "VALUES (" + expression + ", ?, ?, ", "?, ?, ", "?)"};
  return {JoinLines(shown),
          JoinLines(executed),
          {trsusr, entry.transfer_typ, entry.source_file, entry.terminal_name, entry.status_text},
          {"TRSUSR", "TRSTYP", "TRSFILE", "TRSTRM", "TRSSTA"}};
}

void WriteJournal(const JournalEntry& entry, const std::string& settings_path,
                  SqlConnection& database, const JournalLimits& limits) {
  const JournalDatabase journal = ReadJournalDatabase(settings_path);
  const std::string& alias = journal.alias;
  const JournalStatement statement = BuildJournalStatement(entry, journal.dialect);
  const RowInsert row{alias,
                      journal.user,
                      journal.password,
                      statement.executed_text,
                      statement.columns,
                      statement.parameters,
                      statement.shown_text,
                      entry.debug_output};

  if (entry.debug_output) std::printf("Query1->Prepare\n");
  // Preparing opens the connection, as it always has for this journal.
  const RowInsertResult result = InsertRow(row, limits, database);
  if (!result.stored) {
    std::printf("Exception bei Datenbank Open\n%s%s\n\n", statement.shown_text.c_str(),
                database.ErrorText().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", LostRowNotice(alias, database, limits).c_str());
    return;
  }
  for (const ShortenedValue& shortened : result.shortened) {
    std::fprintf(stderr, "%s\n", ShortenedNotice(shortened).c_str());
  }
}

void WriteJournal(const JournalEntry& entry, const std::string& settings_path) {
  OdbcConnection database;
  WriteJournal(entry, settings_path, database, JournalLimits{});
}

}  // namespace ps
