// How the report judges one journal row: its direction, and whether the run succeeded, read from
// the status text the tool journaled.
#pragma once

#include <string_view>

namespace ps::report {

enum class Direction { kUpload, kDownload, kNeither };

// UPL and DNL in any letter case, as the tool accepts them; anything else is a usage error row.
Direction DirectionOf(std::string_view transfer_typ);

// An upload succeeded when its status is the tool's stored-file text,
//   Datei "<target>" erfolgreich empfangen und gespeichert
// and a download when its status is the terminal's reply to the end line, which starts with
// "250". Every other status is a failure, and a row of neither direction never succeeded.
bool RunSucceeded(Direction direction, std::string_view status);

}  // namespace ps::report
