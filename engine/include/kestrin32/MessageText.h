#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// A message as one line of a terminal: control characters (C0, DEL and the
// C1 range that undefined Windows-1252 bytes decode to) are written as escapes
// ("\n", "\r", "\t", "\x1b", "\u009d"), so a file's bytes can neither break the
// line nor steer the terminal. Everything else of the UTF-8 text stays.
std::string EscapeControls(std::string_view utf8);

// A file name's bytes for a message: UTF-8 as it is, anything else read as
// Windows-1252; control characters escaped.
std::string DisplayPath(std::string_view bytes);

} // namespace kestrin
