// The program's standard input, output and error: making sure they are open
// before anything else opens a file, and asking whether they go to a terminal.
#pragma once

#include <optional>

namespace fsf::platform {

// Opens any standard stream that is closed at start-up (a program started
// with `2>&-`) on the null device. Otherwise the first file the program opens
// would get that stream's number, and whatever is written to the stream (a
// message, something a library prints) would end up in that file. Call this
// first thing in main().
void open_closed_standard_streams();

// Makes the standard output binary, with no line-end translation (Windows),
// and makes a reader that goes away (a pipe into head) a failed write rather
// than the end of the program (POSIX).
void standard_output_as_bytes();

// Whether the standard error goes to a terminal, and whether the standard
// output goes to that same one.
bool standard_error_is_terminal();
bool standard_output_is_that_terminal();

// The width in characters of the standard output's terminal; nothing if the
// output does not go to a terminal (a file, a pipe).
std::optional<unsigned> standard_output_columns();

}  // namespace fsf::platform
