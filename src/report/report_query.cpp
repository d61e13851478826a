#include "report/report_query.h"

namespace ps::report {
namespace {

// The start of the window, with one parameter, and that parameter for `hours`.
struct WindowStart {
  std::string expression;
  std::string parameter;
};

std::optional<WindowStart> WindowStartFor(std::string_view dialect, int hours) {
  const std::string number = std::to_string(hours);
  // SQLite's CURRENT_TIMESTAMP, which the tool writes, is UTC, and so is datetime('now').
  if (dialect == "SQLITE") return WindowStart{"datetime('now', ?)", "-" + number + " hours"};
  if (dialect == "MYSQL") {
    return WindowStart{"CURRENT_TIMESTAMP - INTERVAL CAST(? AS SIGNED) HOUR", number};
  }
  // TRSDAT has no time zone: the tool's CURRENT_TIMESTAMP was stored as the session's local time.
  if (dialect == "POSTGRESQL") {
    return WindowStart{"LOCALTIMESTAMP - CAST(? AS INTEGER) * INTERVAL '1 hour'", number};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReportQuery> BuildReportQuery(std::string_view dialect, int hours) {
  const std::optional<WindowStart> since = WindowStartFor(dialect, hours);
  if (!since) return std::nullopt;
  // Transfers are numbered apart from usage error rows (neither type, or no terminal), so that
  // these never take a place in a terminal's strip.
  const std::string transfer =
      "CASE WHEN UPPER(TRSTYP) IN ('UPL', 'DNL') AND TRSTRM <> '' THEN 1 ELSE 0 END";
  std::string text =
      "SELECT TRSTRM, TRSTYP, TRSDAT, TRSSTA, RUN_NO, IN_WINDOW FROM (\r\n"
      "SELECT TRSTRM, TRSTYP, TRSDAT, TRSSTA,\r\n"
      "ROW_NUMBER() OVER (PARTITION BY TRSTRM, " + transfer + " ORDER BY TRSDAT DESC) AS RUN_NO,\r\n"
      "ROW_NUMBER() OVER (PARTITION BY TRSTRM, TRSTYP ORDER BY TRSDAT DESC) AS TYPE_NO,\r\n"
      "CASE WHEN TRSDAT >= " + since->expression + " THEN 1 ELSE 0 END AS IN_WINDOW\r\n"
      "FROM VARAVIVO.O2008TRANSPROT) RUNS\r\n"
      "WHERE RUN_NO <= " + std::to_string(kStripRuns) + " OR TYPE_NO = 1 OR IN_WINDOW = 1\r\n"
      "ORDER BY TRSTRM, RUN_NO\r\n";
  return ReportQuery{std::move(text), {since->parameter}};
}

}  // namespace ps::report
