// The help, the version and the messages of the batch's command line laid out
// as GNU programs lay out theirs, from the options as the parser holds them,
// so that the help, the manual page made from it and the parser cannot
// disagree.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// How a refused command line is told: the reason after the command's name
// (a repeated option named with the values it was given), then where the
// options are listed. Returns the exit status of options that cannot serve.
int refused(const CLI::App& app, const CLI::ParseError& error, const std::string& command);

// Runs `parse` (the parser's own pass and any checks that throw as it does):
// nothing where the command goes on, else the exit status after its help,
// its version or the refusal has been told.
std::optional<int> parse_command_line(CLI::App& app, const std::string& command,
                                      const std::function<void()>& parse);

}  // namespace fsf::batch
