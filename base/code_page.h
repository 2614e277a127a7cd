// The server's text and ours. A server's names (aliases, tables, indexes,
// its own name) are bytes in its code page, Windows-1252; everything this
// program shows, logs or writes into a report is UTF-8. WireToUtf8 and
// Utf8ToWire are the one conversion between the two; PrintableText makes
// any text safe to put before a user, whatever bytes it holds.
// Thread rules: none; plain functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qd {

// Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, as Windows converts them, so that every name comes back through
// Utf8ToWire exactly as the server sent it.
std::string WireToUtf8(std::string_view wire);
// Nothing when the text is not UTF-8 or holds a character the code page
// lacks: no name on the server can be spelt so.
std::optional<std::string> Utf8ToWire(std::string_view utf8);

// The text with every control character shown escaped ("\x1b", "\x0a",
// "\u009b"), as are the invisible characters that reorder or break a line
// (U+2028, U+2029, U+202A to U+202E, U+2066 to U+2069), and every byte
// that is not part of UTF-8 ("\xff"). The rest is kept as it is, so the
// text of an escaped text is itself.
std::string PrintableText(std::string_view utf8);
// The same, keeping line breaks: for a message box's text of several lines.
std::string PrintableLines(std::string_view utf8);

// A name from the server as the user sees it.
inline std::string DisplayName(std::string_view wire) { return PrintableText(WireToUtf8(wire)); }

}  // namespace qd
