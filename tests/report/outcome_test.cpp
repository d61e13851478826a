// How one journal row is judged: direction from TRSTYP, success from TRSSTA.
#include "report/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace ps::report {
namespace {

// One journal row as the table has it and the verdict it must get.
struct Case {
  const char* name;
  std::string transfer_typ;
  std::string status;
  Direction direction;
  bool succeeded;
};

// Lets gtest print the case by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OutcomeTest : public ::testing::TestWithParam<Case> {};

// Direction comes from TRSTYP alone, and success from that direction together with TRSSTA.
TEST_P(OutcomeTest, JudgesTheRowByItsTypeAndStatus) {
  const Case& c = GetParam();
  EXPECT_EQ(DirectionOf(c.transfer_typ), c.direction);
  EXPECT_EQ(RunSucceeded(DirectionOf(c.transfer_typ), c.status), c.succeeded);
}

// The full stored sentence an upload must end with, after the quoted file name.
const std::string kStored = "Datei \"/data/nord/a.dta\" erfolgreich empfangen und gespeichert";

// An upload succeeds only on the whole stored sentence: a quote inside the name is accepted, but a
// bare tail or a trailing blank is not, and a 250 reply does not count for uploads. A download
// succeeds on a 250 status, in any letter case of "DNL". A type that differs only by a trailing
// blank, or any other type, gives kNeither and never succeeds, even with a 250.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutcomeTest,
    ::testing::Values(
        Case{"StoredUpload", "UPL", kStored, Direction::kUpload, true},
        Case{"StoredUploadTypedInLowerCase", "upl", kStored, Direction::kUpload, true},
        Case{"StoredUploadOfAQuotedName", "UPL",
             "Datei \"a\"b\" erfolgreich empfangen und gespeichert", Direction::kUpload, true},
        Case{"UploadNotStored", "UPL", "Datei \"/x\" nicht gespeichert: No space left on device",
             Direction::kUpload, false},
        Case{"UploadWithOnlyTheTail", "UPL", "\" erfolgreich empfangen und gespeichert",
             Direction::kUpload, false},
        Case{"UploadWithTextAfterTheTail", "UPL", kStored + " ", Direction::kUpload, false},
        Case{"UploadWhoseDeletionWentUnconfirmed", "UPL", "Verbindung vorzeitig beendet",
             Direction::kUpload, false},
        Case{"UploadAnswered250", "UPL", "250 END 1234", Direction::kUpload, false},
        Case{"UploadTimeout", "UPL", "Terminal Timeout", Direction::kUpload, false},
        Case{"DownloadEndConfirmed", "DNL", "250 DOWNLOADFILE END ok", Direction::kDownload, true},
        Case{"DownloadEndConfirmedMixedCase", "Dnl", "250", Direction::kDownload, true},
        Case{"DownloadRefused", "DNL", "550 File not found", Direction::kDownload, false},
        Case{"DownloadWithTheStoredText", "DNL", kStored, Direction::kDownload, false},
        Case{"DownloadUnreachable", "DNL", "ExecPing nicht erfolgreich.", Direction::kDownload,
             false},
        Case{"DownloadNeverAnswered", "DNL", "NULL", Direction::kDownload, false},
        Case{"DownloadSocketError", "DNL", "SocketError: 104", Direction::kDownload, false},
        Case{"UsageErrorWithoutType", "", "", Direction::kNeither, false},
        Case{"UsageErrorOfAnotherType", "PUT", "250 ok", Direction::kNeither, false},
        Case{"TypeWithABlank", "UPL ", kStored, Direction::kNeither, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::report
