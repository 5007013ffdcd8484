// The help, the version text and the command-line error messages of the
// batch, laid out the way GNU programs lay out theirs. They are generated from
// the options the parser holds, so the help, the manual page made from it and
// the parser cannot disagree.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

// The parts of a command's help other than its options.
struct HelpPage {
    // The command line's forms, each shown after "Usage: " or "  or:  ".
    std::vector<std::string> usage;
    std::string description;
    struct Section {
        std::string title;
        std::vector<std::pair<std::string, std::string>> entries;  // a term and its explanation
        std::vector<std::string> lines;                            // shown verbatim (examples)
        unsigned column = 30;  // column where the explanations start
    };
    // Shown after the options.
    std::vector<Section> sections;
};

// The whole help, wrapped to `width` characters; a blank line in the
// description starts a new paragraph.
std::string help_page(const CLI::App& app, const HelpPage& page, unsigned width);

// The terminal's width if the standard output is a terminal, else kHelpWidth.
unsigned help_width();

// The version text: the name and version, then the copyright and licence as
// stated in LICENSE.
std::string version_text(const std::string& program, unsigned width);

// For use after the parser refused the command line: names the option that
// was given more often than allowed, with its values ("--jobs is given 2
// times, as "4" and "8": it takes one value"). Empty if there is none.
std::string repeated_option(const CLI::App& app);

// Adds a command's help and version options, described in the words of its
// help; the help is laid out by help_page() at the width of help_width().
void help_and_version(CLI::App& app, const HelpPage& page);

// Why a command ends without doing its work, in words for the user.
struct Refusal {
    std::string reason;
    // The command line itself is wrong, so the user is pointed to the help.
    bool of_command_line = false;
};

// What a command returns: success, or a refusal.
using CommandOutcome = Outcome<void, Refusal>;

// The state of a valid command line after parsing: `taken`, so the command
// goes on; or `answered`, because the help or version was already printed.
enum class CommandLine { taken, answered };

// Runs `parse` (the parser itself plus any checks that throw the same way).
// A refusal names a repeated option with the values it was given, or else
// gives the parser's reason.
Outcome<CommandLine, Refusal> parse_command_line(CLI::App& app, const std::function<void()>& parse);

// The only place where a command's outcome becomes the program's exit status:
// 0 on success. On a refusal, it writes the command's name and the reason to
// the standard error (for a bad command line, followed by where to find the
// options) and returns the status for unusable options or inputs.
int exit_status(const CommandOutcome& outcome, const std::string& command);

}  // namespace fsf::batch
