// The character set of what the program writes for other programs to read:
// the batch's results, messages and reports, and the results file saved
// from a result form. Inside the program a text is 8-bit, Latin-1 on Linux
// (the micro sign is the byte 0xB5), as the library and its files know it;
// terminals and files on Linux read UTF-8, so every such text leaves the
// program there in UTF-8. File names already are UTF-8 on such a system and
// go out unchanged. Windows keeps its code page, as the windowed program's
// files there do.
#pragma once

#include <string>
#include <string_view>

namespace fsf {

// The text as it is written: on Linux a text that is no valid UTF-8 is
// taken as Latin-1 and converted; elsewhere unchanged.
std::string output_text(std::string_view text);

// The text as the batch prints it for a person (its messages, the
// comparison's sentences): output_text, with every control character shown
// as an escape ("\n", "\t", "\x1b", "\u009b"), so that a case name holding
// a line end or a terminal's command can neither start a line of its own
// nor move the cursor.
std::string terminal_text(std::string_view text);

bool is_utf8(std::string_view text);

}  // namespace fsf
