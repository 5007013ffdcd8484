// The help, the version and the messages of the batch's command line laid out
// as GNU programs lay out theirs, from the options as the parser holds them,
// so that the help, the manual page made from it and the parser cannot
// disagree.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

// What a command's help says besides its options.
struct HelpPage {
    // The forms of the command line, each after "Usage: " or "  or:  ".
    std::vector<std::string> usage;
    std::string description;
    struct Section {
        std::string title;
        std::vector<std::pair<std::string, std::string>> entries;  // a term and its text
        std::vector<std::string> lines;                            // shown as they stand (examples)
        unsigned column = 30;                                      // where the entries' texts begin
    };
    // After the options.
    std::vector<Section> sections;
};

// The whole help, filled to `width` characters; a blank line in the
// description begins a paragraph.
std::string help_page(const CLI::App& app, const HelpPage& page, unsigned width);

// The terminal's width where the standard output is one, else kHelpWidth.
unsigned help_width();

// The version text: the name and version, then the copyright and licence as
// LICENSE states them.
std::string version_text(const std::string& program, unsigned width);

// After the parser refused the command line: which option was given more
// often than it may be, with the values it was given ("--jobs is given 2
// times, as "4" and "8": it takes one value"). Empty when none was.
std::string repeated_option(const CLI::App& app);

// The help and version options of a command, in the words of its help; the
// help laid out as help_page() lays it out, to the width of help_width().
void help_and_version(CLI::App& app, const HelpPage& page);

// Why a command of the program ends without doing its work, in words for
// the user.
struct Refusal {
    std::string reason;
    // The command line itself cannot serve: the user is pointed to the help.
    bool of_command_line = false;
};

// What a command gives back to the program: done, or refused.
using CommandOutcome = Outcome<void, Refusal>;

// How the parser left a command line that can serve: taken, for the command
// to go on with, or answered, its help or version already printed.
enum class CommandLine { taken, answered };

// Runs `parse` (the parser's own pass and any checks that throw as it does).
// A refusal names a repeated option with the values it was given, else
// gives the parser's reason.
Outcome<CommandLine, Refusal> parse_command_line(CLI::App& app, const std::function<void()>& parse);

// The one place where the end of a command becomes the program's exit
// status: 0 when it was done; when refused, the reason after the command's
// name on the standard error (for a command line, then where the options are
// listed), and the status of options or inputs that cannot serve.
int exit_status(const CommandOutcome& outcome, const std::string& command);

}  // namespace fsf::batch
