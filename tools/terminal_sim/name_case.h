// The small form of a file name in Windows-1252, as the terminal lower-cases a name before it
// digests it. Kept apart from the tool's text helpers, so that a run against the simulator checks
// the tool's lower-casing rather than agreeing with itself.
#pragma once

#include <string>
#include <string_view>

namespace ps::terminal {

// A-Z and the code page's accented capitals (S, OE and Z with their marks, Y diaeresis, 0xC0-0xDE
// but the multiplication sign) become their small forms; every other byte stays.
std::string LowerWindows1252(std::string_view name);

}  // namespace ps::terminal
