// The windowed programs' command line, read before any window exists so
// that --help and --version need no display. One reader for the Qt and the
// Win32 program; each calls it with its arguments and does what it says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fsf {

// The exit status of a command line that cannot serve.
inline constexpr int kRefusedCommandLine = 2;

struct ProgramArguments {
    enum class Act {
        Run,    // start the forms, with `library` when one was named
        Print,  // write `text` to the standard output and end with status 0
        Refuse  // write `text` to the standard error and end with kRefusedCommandLine
    };
    Act act = Act::Run;
    std::optional<std::filesystem::path> library;
    std::string text;
};

// Reads the arguments after the program's name, as the program's 8-bit
// texts. Options of ours begin with "--"; every other argument is left to
// the toolkit (Qt's -platform and the like) and not looked at.
//   --library FILE, --library=FILE  load exactly this library file
//   --help, --version               print and end
ProgramArguments read_program_arguments(const std::vector<std::string>& arguments);

}  // namespace fsf
