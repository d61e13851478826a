// Puts the report's web page in place. The page may go to a folder that others can write (a web
// server's), so it is written to a temporary file of its own there and renamed over the page:
// a web server never hands out half a page, a link planted where the page goes is replaced rather
// than written through, and the page keeps the mode and owner an earlier one had.
#pragma once

#include <string>

namespace ps::report {

// Empty on success; otherwise what failed, naming `path`, in UTF-8.
std::string WritePage(const std::string& path, const std::string& page);

}  // namespace ps::report
