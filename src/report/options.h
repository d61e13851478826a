// The command line of portalshuttle-report.
#pragma once

#include <string>
#include <vector>

#include "settings/ini_reader.h"

namespace ps::report {

struct ReportOptions {
  std::string settings_path = kSettingsFile;  // found as the tool finds it, unless named
  int hours = 24;
  std::string html_path;  // empty: no page
  bool help = false;
};

// Empty on success with `options` filled; otherwise what is wrong with the arguments.
std::string ParseReportOptions(const std::vector<std::string>& args, ReportOptions& options);

std::string ReportUsage();

}  // namespace ps::report
