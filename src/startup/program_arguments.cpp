/*
 * Turns the command line into a value that says to run, to print a text or to refuse with a
 * reason. One pass from left to right returns at the first argument that settles the result, so a
 * bad option before --help is refused and one after it is never seen. A library name is just
 * remembered during the pass and looked up on disk once the pass is over. Nothing is printed here:
 * the caller acts on the returned value.
 */
#include "program_arguments.h"

#include <string_view>
#include <system_error>

#include "platform_text.h"
#include "program_version.h"

namespace fsf {

namespace {

constexpr std::string_view kProgram = "fieldstrength";

constexpr std::string_view kHelp =
    R"(Usage: fieldstrength [--library FILE]

Tests a field strength calculation library through its forms: the mode, the
transmitter, the receiver or line data, and the results of one calculation.

Options:
  --library FILE  Load exactly this calculation library. Without it the
                  program loads the one beside it, else one in a fixed
                  directory of the system's library search path, else, for
                  an installed copy, the one in the user's data directory
                  (~/.local/share/fieldstrength, on Windows
                  %LOCALAPPDATA%\fieldstrength), else the stand-in that
                  comes with the program.
  --help          Show this help and end.
  --version       Show the program's version and end.

PATH.DAT or DRIVE.DAT beside the program names the data directories; an
installed copy also reads them from the user's configuration directory
(~/.config/fieldstrength, on Windows %APPDATA%\fieldstrength).
)";

ProgramArguments refused(const std::string& reason) {
    ProgramArguments out;
    out.act = ProgramArguments::Act::Refuse;
    out.text = std::string(kProgram) + ": " + reason + "\nRun " + std::string(kProgram) +
               " --help for the options.\n";
    return out;
}

ProgramArguments printed(std::string text) {
    ProgramArguments out;
    out.act = ProgramArguments::Act::Print;
    out.text = std::move(text);
    return out;
}

}  // namespace

ProgramArguments read_program_arguments(const std::vector<std::string>& arguments) {
    constexpr std::string_view kLibrary = "--library";
    ProgramArguments out;
    std::optional<std::string> library;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") return printed(std::string(kHelp));
        if (argument == "--version") {
            return printed(std::string(kProgram) + " " + kProgramVersion + "\n");
        }
        // The value of a toolkit option is skipped by this test too, as long as it does not itself
        // begin with "--".
        if (!argument.starts_with("--")) continue;
        std::optional<std::string> value;
        if (argument == kLibrary) {
            if (i + 1 == arguments.size()) return refused("--library needs a FILE");
            // Stepping i past the value keeps the loop from reading it as an option: "--library
            // --help" names a file called "--help".
            value = arguments[++i];
        } else if (argument.starts_with(std::string(kLibrary) + "=")) {
            // The 1 skips the "=": "--library=a.so" is cut at 10 and leaves "a.so", while
            // "--library=" leaves an empty value, refused below.
            value = std::string(argument.substr(kLibrary.size() + 1));
        } else {
            return refused("there is no option " + std::string(argument));
        }
        if (library) return refused("--library is given twice: name one library");
        if (value->empty()) return refused("--library needs a FILE");
        library = *value;
    }
    if (library) {
        // The user named it, so resolve it against the current directory,
        // and refuse it now rather than at the calculation, after the user
        // has filled in every form.
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::absolute(path_from_text(*library), ec);
        // ec is tested first because is_regular_file overwrites it, which would lose a failure of
        // absolute.
        if (ec || !std::filesystem::is_regular_file(file, ec)) {
            return refused("the library " + *library + " is not a file");
        }
        out.library = file;
    }
    return out;
}

}  // namespace fsf
