// The standard input, output and error of the program: made sure of before
// anything else opens a file, and asked whether they go to a terminal.
#pragma once

#include <optional>

namespace fsf::platform {

// A standard stream that is closed at the start (a program started with
// `2>&-`) is opened on the null device. Otherwise the first file the program
// opens would take its number, and whatever is written to that stream (a
// message, what a library prints) would land in that file. The first thing
// a program does.
void open_closed_standard_streams();

// The standard output is written byte for byte, with no line ends
// translated (Windows), and a reader that goes away (a pipe into head) is a
// failed write, not the end of the program (POSIX).
void standard_output_as_bytes();

// Whether the standard error goes to a terminal, and whether the standard
// output goes to that same one.
bool standard_error_is_terminal();
bool standard_output_is_that_terminal();

// The width in characters of the terminal that the standard output goes
// to; nothing when it goes to no terminal (a file, a pipe).
std::optional<unsigned> standard_output_columns();

}  // namespace fsf::platform
