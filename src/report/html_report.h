// The report as one self-contained web page: the same table as the text, and per terminal a
// strip of its last runs as coloured cells whose tooltip gives time, direction and status. No
// external files and no scripts; it prints as it shows.
#pragma once

#include <string>

#include "report/fleet.h"

namespace ps::report {

// `generated` says when the report was made, as shown in the page's heading.
std::string HtmlReport(const FleetSummary& fleet, const std::string& generated);

}  // namespace ps::report
