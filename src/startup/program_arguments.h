// The windowed programs' command line. It is read before any window exists,
// so that --help and --version work without a display. The Qt and the Win32
// program share this reader; each passes its arguments and acts on the result.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fsf {

// The exit status for an unusable command line.
inline constexpr int kRefusedCommandLine = 2;

struct ProgramArguments {
    enum class Act {
        Run,    // start the forms, using `library` if one was named
        Print,  // write `text` to the standard output and end with status 0
        Refuse  // write `text` to the standard error and end with kRefusedCommandLine
    };
    Act act = Act::Run;
    std::optional<std::filesystem::path> library;
    std::string text;
};

// Reads the arguments after the program's name, as the program's 8-bit
// strings. Our own options begin with "--"; every other argument is left to
// the toolkit (Qt's -platform and the like) and ignored here.
//   --library FILE, --library=FILE  load exactly this library file
//   --help, --version               print and exit
ProgramArguments read_program_arguments(const std::vector<std::string>& arguments);

}  // namespace fsf
