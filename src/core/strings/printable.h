// Text bound for a terminal or a log, with what could act on the terminal shown instead.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// `text` with every control character written out as careful command-line tools do: \n, \r, \t
// and \\x1b style escapes for C0 controls and DEL, \\u0085 style for C1 controls, and \\xNN for
// each byte that is not part of valid UTF-8. Printable text of every script, backslashes
// included, is left exactly as it is. A file name holding a newline thus cannot forge a line,
// nor an escape sequence retitle or recolour the terminal.
std::string printable(std::string_view text);

}  // namespace tabulon
