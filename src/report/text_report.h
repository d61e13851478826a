// The report as text for a terminal window or a scheduler's mail: a heading, one line per
// terminal in aligned columns, failing terminals first, and a line of totals. Colour only when
// asked for (the caller asks when stdout is a terminal).
#pragma once

#include <string>

#include "report/fleet.h"

namespace ps::report {

std::string TextReport(const FleetSummary& fleet, bool colour);

// "6 terminals, 3 failing; 14 runs in the last 24 hours, 5 failed; 1 usage error row"
std::string TotalsLine(const FleetSummary& fleet);

}  // namespace ps::report
