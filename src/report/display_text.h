// Journal texts made fit to show in a terminal window, a mail or a web page: UTF-8, with nothing
// left in them that could move a cursor, start an escape sequence or break the page. A terminal's
// reply can hold any bytes, and the journal keeps them as they came.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ps::report {

// UTF-8 of a text read from the database. Control characters (C0, DEL and the C1 range) become
// '?', as the tool itself shows them in a status; a lone surrogate becomes U+FFFD.
std::string DisplayText(std::u16string_view text);

// The columns a UTF-8 text takes: one per code point.
std::size_t DisplayWidth(std::string_view utf8);

// `utf8` padded with blanks on the right to `width` columns.
std::string PaddedTo(std::string_view utf8, std::size_t width);

// The text with &, <, >, " and ' written as character references, for element content and
// attribute values alike.
std::string HtmlEscaped(std::string_view utf8);

// A journal time as shown: to the second (the fraction some databases add is cut off).
std::string ShownTime(std::string_view time);

}  // namespace ps::report
