/*
 * Parses the arguments of `merge`, hands the shard paths to merge_shards and turns its result into
 * a CommandOutcome. Options are bound to local variables that hold usable values only after
 * parse_command_line has run, so the text-to-path conversion comes after it. A parse failure or a
 * failed merge returns early; a merge that mixed libraries still succeeds, with a note on stderr.
 */
#include "merge_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch_program.h"
#include "output_text.h"
#include "platform_text.h"
#include "shards.h"

namespace {

// The parts of `merge`'s help other than its options.
fsf::batch::HelpPage merge_help(const std::string& command) {
    fsf::batch::HelpPage page;
    page.usage = {command + " SHARD.csv... -o ALL.csv"};
    page.description =
        "Joins the results files of the runs of every shard (--shard K/N) of one set of inputs "
        "into the file that one run over them writes; refuses shards that overlap, leave "
        "cases out or come from different inputs. Each SHARD.csv needs its SHARD.csv.shard "
        "beside it.";
    page.sections = {{"Exit status",
                      {{"0", "the shards were joined"},
                       {"2",
                        "options that cannot serve, shards that cannot be joined, a file "
                        "that cannot be read or written"}},
                      {},
                      9}};
    return page;
}

}  // namespace

fsf::batch::CommandOutcome merge_command(int argc, char** argv) {
    const std::string command = std::string(fsf::batch::kProgramName) + " merge";
    CLI::App app;
    app.name(command);
    fsf::batch::help_and_version(app, merge_help(command));
    std::vector<std::string> shards;
    std::string output;
    // A name without dashes makes this a positional that takes several values, so the files may be
    // listed without repeating an option.
    app.add_option("shards", shards,
                   "The results files of the shards, each with its FILE.shard beside it")
        ->required()
        ->type_name("FILE");
    app.add_option("-o,--output", output, "The results file of all cases")
        ->required()
        ->type_name("FILE");
    bool mixed = false;
    app.add_flag(fsf::batch::kAllowMixedLibraries, mixed,
                 "Merge shards of different builds of the library, which FILE.library beside "
                 "the output then names");
    // CLI11 reports bad or missing arguments by throwing from parse, so the call is passed as a
    // lambda for parse_command_line to run; its outcome comes back as a value to test.
    auto parsed = fsf::batch::parse_command_line(app, [&] { app.parse(argc, argv); });
    if (!parsed) return parsed.failure();
    // The command line has already been dealt with here, so no shard is touched and the outcome is
    // the same as after a merge.
    if (*parsed == fsf::batch::CommandLine::answered) return {};

    std::vector<std::filesystem::path> files;
    for (const std::string& s : shards) files.push_back(fsf::path_from_text(s));
    const std::filesystem::path merged_file = fsf::path_from_text(output);
    auto merged = fsf::batch::merge_shards(files, merged_file, mixed);
    if (!merged) return fsf::batch::Refusal{fsf::reason_of(merged)};
    // The merge result is the number of different libraries behind the rows: 1 prints nothing,
    // while 2 names the count and the record file. The note goes to stderr and leaves the outcome
    // unchanged.
    if (*merged > 1) {
        std::cerr << command << ": "
                  << fsf::terminal_text(
                         "the rows come from " + std::to_string(*merged) +
                         " different libraries, as " +
                         fsf::path_text(fsf::batch::library_record_file(merged_file)) + " says")
                  << "\n";
    }
    return {};
}
