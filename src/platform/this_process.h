// What the program asks the system about itself: its command line, the cores
// it may use, and how many more files it may open.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fsf::platform {

// The program's arguments (without the program name) as 8-bit strings.
// Windows keeps the command line in UTF-16, so it is read from there and
// converted to Windows-1252 instead of taken from the narrow `argv`, which is
// in the process's code page.
std::vector<std::string> command_line_texts(int argc, char** argv);

// The number of cores this process may run on (its CPU affinity), at least
// 1. The machine's total would overstate it inside a container or under
// taskset.
unsigned usable_cores();

// How many more files (descriptors) this process may open, after first
// raising the soft limit to the hard one where allowed. Nothing if there is
// no such limit (Windows, or an unlimited one).
std::optional<std::size_t> open_file_room();

}  // namespace fsf::platform
