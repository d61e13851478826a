// The run's report on stderr: what failed, with which terminal and files, every text masked.
#include "driver/run_report.h"

#include <gtest/gtest.h>
#include <string>

namespace ps {
namespace {

TEST(RunReportTest, TransferFailureNamesDirectionTerminalAndBothFilesMasked) {
  EXPECT_EQ(TransferFailure({"uPl", "t17", "B.dta", "/x/y"}, "ERROR: Terminal Timeout"),
            "upload of \"B.dta\" from terminal t17 to \"/x/y\" failed: ERROR: Terminal Timeout");
  EXPECT_EQ(TransferFailure({"DNL", "t\n17", "/x/y", "y"},
                            "551 \x9b"
                            "2J\r\nforged"),
            "download of \"/x/y\" to terminal t?17 as \"y\" failed: 551 ?2J??forged");
}

}  // namespace
}  // namespace ps
