// The character set of what the program writes for other programs to read:
// the batch's results, messages and reports, and the results file saved from
// a result form. Inside the program strings are 8-bit, Latin-1 on Linux (the
// micro sign is the byte 0xB5), because that is what the library and its
// files use. Terminals and files on Linux expect UTF-8, so on Linux such text
// is converted to UTF-8 on its way out. File names are already UTF-8 there
// and are written unchanged. Windows keeps its code page, as the windowed
// program's files there do.
#pragma once

#include <string>
#include <string_view>

namespace fsf {

// The text as it is written out: on Linux, text that is not valid UTF-8 is
// taken as Latin-1 and converted; elsewhere it is unchanged.
std::string output_text(std::string_view text);

// The text as the batch prints it for people (its messages, the comparison's
// sentences): output_text, with every control character shown as an escape
// ("\n", "\t", "\x1b", "\u009b"), so that a case name containing a line break
// or a terminal control sequence can neither start a new line nor move the
// cursor.
std::string terminal_text(std::string_view text);

bool is_utf8(std::string_view text);

}  // namespace fsf
