/*
 * Builds the help, version and refusal texts of the batch's commands and turns a command's outcome
 * into an exit status. help_and_version() hands help_page() and version_text() to the parser as
 * callbacks, so they are laid out only when asked for, at the width help_width() finds at that
 * moment. parse_command_line() then runs the parse and sorts its exceptions into answered or
 * refused, asking repeated_option() for a reason before it takes the parser's own. exit_status()
 * comes last and prints that reason.
 */
#include "help_page.h"

#include <algorithm>
#include <iostream>

#include "batch_program.h"
#include "help_text.h"
#include "output_text.h"
#include "program_version.h"
#include "standard_streams.h"

namespace fsf::batch {

namespace {

// The column where an option's explanation starts, as in GNU programs' help.
constexpr unsigned kTextColumn = 30;

// "-j, --jobs=N", "      --library=FILE": long names of options without a
// short name line up with those that have one.
std::string option_names(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames()) names.push_back("-" + s);
    for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
    // The four spaces fill the place of "-j, ", so that "--library" starts below "--jobs". They
    // are not a name, which is why the loop tests for them before it puts in a comma.
    std::string out = option.get_snames().empty() ? "    " : "";
    for (const std::string& n : names) out += (out.empty() || out == "    " ? "" : ", ") + n;
    const std::string type = option.get_type_name();
    // An option that takes no value shows no type. With only a short name the type follows a
    // space, as in "-j N", otherwise an equals sign, as in "--jobs=N".
    if (option.get_expected_max() > 0 && !type.empty()) {
        out += (option.get_lnames().empty() ? " " : "=") + type;
    }
    return "  " + out;
}

}  // namespace

unsigned help_width() {
    const auto columns = platform::standard_output_columns();
    // A terminal narrower than kNarrowestHelp still gets help of that width.
    return columns ? std::max(*columns, kNarrowestHelp) : kHelpWidth;
}

std::string help_page(const CLI::App& app, const HelpPage& page, unsigned width) {
    std::string out;
    for (std::size_t i = 0; i < page.usage.size(); ++i) {
        // Both leads are 7 characters long, the same as the column passed, so the forms line up
        // below each other.
        out += hanging(i == 0 ? "Usage: " : "  or:  ", page.usage[i], width, 7);
    }
    // Each pass takes one paragraph and skips the two line breaks after it. For "A\n\nB" the first
    // pass ends at 1 and moves on to 3; the second ends at 4, the size, and moves on to 6, which
    // ends the loop.
    for (std::size_t at = 0; at < page.description.size();) {
        std::size_t end = page.description.find("\n\n", at);
        if (end == std::string::npos) end = page.description.size();
        out += "\n" + hanging("", page.description.substr(at, end - at), width, 0);
        at = end + 2;
    }
    // Positional arguments do not pass the filter below, so the user learns of them only from the
    // usage lines and the description.
    out += "\nOptions:\n";
    // Options without a group are for the program's internal use, so they
    // are not listed.
    for (const CLI::Option* option :
         app.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        if (option->get_group().empty()) continue;
        out += hanging(option_names(*option), option->get_description(), width, kTextColumn);
    }
    for (const HelpPage::Section& section : page.sections) {
        out += "\n" + section.title + ":\n";
        for (const auto& [term, text] : section.entries) {
            out += hanging("  " + term, text, width, section.column);
        }
        for (const std::string& line : section.lines) out += line + "\n";
    }
    return out;
}

std::string version_text(const std::string& program, unsigned width) {
    std::string text =
        program + " " + kProgramVersion + "\n" + FSF_COPYRIGHT + "\n" +
        hanging("",
                std::string(FSF_LICENCE) +
                    ": free to use, copy, change and pass on under its terms, which come "
                    "with the program in the file LICENSE. There is no warranty.",
                width, 0);
    text.pop_back();  // drop the line break the parser adds at the end
    return text;
}

std::string repeated_option(const CLI::App& app) {
    for (const CLI::Option* option : app.get_options()) {
        const std::vector<std::string>& given = option->results();
        // Only an option limited to one value under the Throw policy counts as repeated. The
        // --vary option of `make` also expects one value, but its TakeAll policy lets it appear
        // many times, so it is passed over.
        if (option->get_expected_max() != 1 ||
            option->get_multi_option_policy() != CLI::MultiOptionPolicy::Throw ||
            given.size() < 2) {
            continue;
        }
        std::string values;
        for (std::size_t i = 0; i < given.size(); ++i) {
            // Three values 1, 2 and 3 come out as "1", "2" and "3": a comma before the middle
            // ones, "and" before the last.
            values += (i == 0                  ? ""
                       : i + 1 == given.size() ? " and "
                                               : ", ") +
                      ("\"" + given[i] + "\"");
        }
        return option->get_name() + " is given " + std::to_string(given.size()) + " times, as " +
               values + ": it takes one value";
    }
    return {};
}

void help_and_version(CLI::App& app, const HelpPage& page) {
    app.set_help_flag("-h,--help", "Print this help and end");
    app.set_version_flag(
        "-V,--version", [] { return version_text(kProgramName, help_width()); },
        "Print the version, the copyright and the licence, and end");
    // The page is captured by value because the formatter runs during the parse, when a temporary
    // passed in by the caller is already gone.
    app.formatter_fn([page](const CLI::App* shown, std::string, CLI::AppFormatMode) {
        return help_page(*shown, page, help_width());
    });
}

Outcome<CommandLine, Refusal> parse_command_line(CLI::App& app,
                                                 const std::function<void()>& parse) {
    try {
        // In CLI11 the calls for help and version derive from ParseError, so their handlers must
        // come before its handler; otherwise a request for help would end as a refusal.
        parse();
    } catch (const CLI::CallForHelp& e) {
        app.exit(e);
        return CommandLine::answered;
    } catch (const CLI::CallForVersion& e) {
        app.exit(e);
        return CommandLine::answered;
    } catch (const CLI::ParseError& e) {
        // A repeated option takes precedence over whatever the parser complained of. The true in
        // the refusal makes exit_status() add the hint about --help.
        std::string reason = repeated_option(app);
        if (reason.empty()) reason = e.what();
        return Refusal{reason, true};
    }
    return CommandLine::taken;
}

int exit_status(const CommandOutcome& outcome, const std::string& command) {
    if (outcome) return 0;
    std::cerr << command << ": " << terminal_text(outcome.failure().reason) << "\n";
    if (outcome.failure().of_command_line) {
        std::cerr << "Run " << command << " --help for the options.\n";
    }
    return kCannotRun;
}

}  // namespace fsf::batch
