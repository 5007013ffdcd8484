// What the program asks of the system about itself: its command line, the
// cores it may use, the files it may still open.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fsf::platform {

// The program's arguments (without the program itself) as the program's
// 8-bit texts. Windows keeps the command line in UTF-16: it is read from
// there and converted to Windows-1252, not taken from the narrow `argv` of
// the process's code page.
std::vector<std::string> command_line_texts(int argc, char** argv);

// The cores this process may run on (its CPU affinity), at least 1: a
// machine's total would overstate it inside a container or under taskset.
unsigned usable_cores();

// How many more files (descriptors) this process may open: the soft limit is
// raised to the hard one first where allowed. Nothing where there is no such
// limit (Windows, an unlimited one).
std::optional<std::size_t> open_file_room();

}  // namespace fsf::platform
