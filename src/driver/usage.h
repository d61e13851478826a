// The banner and usage text printed when the command line does not fit.
#pragma once

#include <string>

namespace ps {

// Empty line, the eight-line box, empty line, then the sixteen usage lines, each with its line
// feed.
std::string BannerAndUsageText();

}  // namespace ps
