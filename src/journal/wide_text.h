// Windows-1252 texts as UTF-16, the form in which the journal hands its values to the database.
#pragma once

#include <string>
#include <string_view>

namespace ps {

// Every byte becomes one UTF-16 unit: 0x80-0x9F by the code page's table (its five unassigned
// bytes keep their C1 code points, as Windows converts them), all others as Latin-1.
std::u16string WideFromCp1252(std::string_view text);

}  // namespace ps
