/*
 * Judges a journal row: DirectionOf maps the row's type to upload, download or neither, and
 * RunSucceeded reads success from the status text in the way that direction calls for.
 */
#include "report/outcome.h"

#include "common/text.h"

namespace ps::report {
namespace {

constexpr std::string_view kStoredHead = "Datei \"";
constexpr std::string_view kStoredTail = "\" erfolgreich empfangen und gespeichert";

}  // namespace

Direction DirectionOf(std::string_view transfer_typ) {
  if (EqualsIgnoringCase(transfer_typ, "UPL")) return Direction::kUpload;
  if (EqualsIgnoringCase(transfer_typ, "DNL")) return Direction::kDownload;
  return Direction::kNeither;
}

bool RunSucceeded(Direction direction, std::string_view status) {
  switch (direction) {
    case Direction::kUpload:
      // The length check stops head and tail sharing their quote: a status of just `Datei "`
      // followed by the tail's text would pass both prefix and suffix tests.
      return status.size() >= kStoredHead.size() + kStoredTail.size() &&
             status.starts_with(kStoredHead) && status.ends_with(kStoredTail);
    case Direction::kDownload:
      return status.starts_with("250");
    case Direction::kNeither:
      return false;
  }
  // Reached only for a Direction value outside its three enumerators.
  return false;
}

}  // namespace ps::report
