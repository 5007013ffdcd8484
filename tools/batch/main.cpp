// fieldstrength-batch: runs saved inputs through a calculation library, each
// case against a freshly loaded library, and writes the results as CSV or
// compares them with an earlier run; `merge` joins the results of shards.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "batch_program.h"
#include "make_command.h"
#include "output_text.h"
#include "own_path.h"
#include "platform_text.h"
#include "program_version.h"
#include "standard_streams.h"
#include "this_process.h"
#include "tolerances.h"
#include "batch_run.h"
#include "case_server.h"

namespace {

// The one value a stopping signal may set: its number. The batch loop looks
// at it.
std::atomic<int> stop_signal{0};

extern "C" void on_stop_signal(int signal_number) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal_number);
}

// A number as the user types it, within a range written the same way (an
// infinite `high` is no upper limit); NaN
// and infinities are no numbers here (a NaN tolerance would hide every
// change, a NaN time limit fail every case).
CLI::Validator number_from_to(double low, double high, bool whole, std::string what) {
    auto typed = [](double v) {
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return ec == std::errc{} ? std::string(buffer, end) : std::to_string(v);
    };
    const std::string range = std::isinf(high) ? "of " + typed(low) + " or more"
                                               : "from " + typed(low) + " to " + typed(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0;
            const char* first = text.data();
            const char* last = first + text.size();
            auto [end, ec] = std::from_chars(first, last, value);
            const bool number = ec == std::errc{} && end == last && !text.empty() &&
                                std::isfinite(value) && (!whole || value == std::floor(value));
            if (number && value >= low && value <= high) return {};
            return "\"" + text + "\" is not " + what + " " + range;
        },
        "");
}

// CLI::ExistingDirectory, with the path read as the program's text names it.
CLI::Validator existing_directory() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code ec;
            if (std::filesystem::is_directory(fsf::path_from_text(text), ec)) return {};
            return "no such directory: " + text;
        },
        "");
}

std::string column_names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// `fieldstrength-batch merge SHARD.csv... -o ALL.csv`.
int merge(int argc, char** argv) {
    CLI::App app{
        "Joins the results files of the runs of every shard (--shard K/N) of one set of inputs "
        "into the file that one run over them writes; refuses shards that overlap, leave "
        "cases out or come from different inputs."};
    app.name(std::string(fsf::batch::kProgramName) + " merge");
    std::vector<std::string> shards;
    std::string output;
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << fsf::batch::kProgramName << " merge: " << fsf::batch::terminal_text(e.what())
                  << "\n";
        return fsf::batch::kCannotRun;
    }
    std::vector<std::filesystem::path> files;
    for (const std::string& s : shards) files.push_back(fsf::path_from_text(s));
    return fsf::batch::merge_program(files, fsf::path_from_text(output), std::cerr, mixed);
}

constexpr const char* kFooter =
    R"(The CSV has one row per case after a header line; its columns and the
comparison are described in docs/batch.md.

Exit status:
  0    every case ran; with --compare: nothing differs
  1    a case failed; with --compare: something differs
  2    options or inputs that cannot serve, no case found, a file that cannot
       be read or written
  128+N  stopped by signal N (130 for Ctrl-C); the cases left are "stopped" rows,
       and with -o FILE they go to FILE.partial, FILE itself left as it was

Examples:
  fieldstrength-batch cases/ --library old/libZIVIZ_O6.so -o baseline.csv
  fieldstrength-batch cases/ --library new/libZIVIZ_O6.so --compare baseline.csv \
      --tolerance 0.05 -o new.csv
  fieldstrength-batch cases/ --library new/libZIVIZ_O6.so --compare baseline.csv \
      --tolerance 0.01,PRT=0.1 --differences moves.csv --report report.html
  fieldstrength-batch cases/ --library new/libZIVIZ_O6.so --resume new.csv.partial \
      -o new.csv)";

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file, which would otherwise take the number of
    // a closed standard stream: the batch's and the worker's alike.
    fsf::platform::open_closed_standard_streams();
    // The arguments as the program's 8-bit texts; on Windows from the UTF-16
    // command line (command_line_texts).
    std::vector<std::string> texts = fsf::platform::command_line_texts(argc, argv);
    texts.insert(texts.begin(), argc > 0 ? argv[0] : fsf::batch::kProgramName);
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    argc = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    argv = pointers.data();

    // Started by the batch as one of its workers: the channel follows.
    if (argc == 3 && std::string_view(argv[1]) == fsf::batch::kServerFlag) {
        fsf::batch::serve_cases(argv[2], fsf::platform::own_executable().parent_path());
    }
    if (argc > 1 && std::string_view(argv[1]) == "merge") return merge(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "make") return make_command(argc - 1, argv + 1);

    CLI::App app{
        "Runs saved inputs (files in the Last_input.txt format, or directories of them) "
        "through a calculation library, each case against a freshly loaded library, and "
        "writes the results as CSV; with --compare, reports what differs from an earlier run."};
    app.name(fsf::batch::kProgramName);
    app.footer(kFooter);
    app.set_version_flag("--version",
                         std::string(fsf::batch::kProgramName) + " " + fsf::kProgramVersion);
    fsf::batch::BatchOptions options;
    options.jobs = fsf::platform::usable_cores();
    std::string library, data_dir, path_file, output, compare, resume, isolation, shard, scratch;
    bool quiet = false, progress = false;

    app.add_option("inputs", options.inputs,
                   "Files in the Last_input.txt format, or directories of them; - reads a list "
                   "of them, one a line, from the standard input")
        ->required()
        ->type_name("FILE|DIR|-");
    app.add_option("--library", library,
                   "The calculation library to test, exactly this file (default: the one the "
                   "windowed program loads: beside this program, else on the library search "
                   "path, else for an installed copy in the user's data directory, else the "
                   "stand-in)")
        ->type_name("FILE");
    auto* dir_option = app.add_option("--data-dir", data_dir,
                                      "Directory whose PATH.DAT or DRIVE.DAT names the data "
                                      "directories (default: where the windowed program "
                                      "looks for them)")
                           ->check(existing_directory())
                           ->type_name("DIR");
    app.add_option("--path-file", path_file,
                   "A file in the PATH.DAT format naming the data directories")
        ->type_name("FILE")
        ->excludes(dir_option);
    app.add_option("-j,--jobs", options.jobs,
                   "Cases run at once (default: the cores this process may use, here " +
                       std::to_string(options.jobs) + ")")
        ->check(number_from_to(1, 1024, true, "a whole number"))
        ->type_name("N");
    app.add_option("--cases-per-worker", options.cases_per_worker,
                   "Cases one worker process runs, the library loaded once (default: 1). Only "
                   "for a library known to keep no state between calls: otherwise a case's "
                   "results may depend on the cases before it")
        ->check(number_from_to(1, 32, true, "a whole number"))
        ->type_name("N");
    app.add_option("--isolation", isolation,
                   "How each case meets a fresh library: fork (Linux: the library loaded once "
                   "per worker, a copy of the worker per case), reload (the library loaded "
                   "and unloaded again for every case), process (a process per case). "
                   "Default: " +
                       std::string(fsf::batch::isolation_name(fsf::batch::fresh_isolation())) +
                       ", or process with --cases-per-worker. Where a library cannot be given "
                       "fresh that way, the batch says so once and runs a process per case")
        ->check(CLI::IsMember({"fork", "reload", "process"}))
        ->type_name("MODE");
    app.add_option("--shard", shard,
                   "Run only the K-th of N shares of the cases found (from 1), chosen from their "
                   "list sorted by name, so that N runs on N machines over the same inputs run "
                   "every case once; needs -o FILE, beside which FILE.shard records the share "
                   "for `" +
                       std::string(fsf::batch::kProgramName) + " merge`")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                auto s = fsf::batch::shard_from_text(text);
                auto* reason = std::get_if<std::string>(&s);
                return reason ? *reason : std::string();
            },
            ""))
        ->type_name("K/N");
    // A week at most: a deadline beyond the clock's range would be no limit.
    app.add_option("--timeout", options.timeout_seconds,
                   "Seconds a case may take before its worker is killed (default: 60)")
        ->check(number_from_to(0.001, 7 * 24 * 3600.0, false, "a number of seconds"))
        ->type_name("SECONDS");
    auto* output_option =
        app.add_option("-o,--output", output,
                       "Write the CSV into this file instead of the standard output (- for "
                       "the standard output). A file (a link's target) is replaced only when "
                       "the run is complete: a stopped run leaves it as it was and its rows "
                       "in FILE.partial; a device or FIFO is written into; a directory is "
                       "refused")
            ->type_name("FILE");
    app.add_option("--resume", resume,
                   "The CSV of a stopped run of these inputs (its FILE.partial): the rows of "
                   "the cases that ran (ok or failed) are kept, the others run, and the CSV "
                   "is written whole, as one run that was never stopped writes it")
        ->type_name("FILE");
    app.add_flag(fsf::batch::kAllowMixedLibraries, options.allow_mixed_libraries,
                 "Resume a file of another build of the library, which FILE.library beside the "
                 "output then names");
    app.add_option("--scratch-dir", scratch,
                   "Where the workers write their cases' Last_input.txt (default: TMPDIR, else "
                   "/dev/shm where it is in memory, else the temporary directory); from the first "
                   "case that finds it full on, the temporary directory")
        ->check(existing_directory())
        ->type_name("DIR");
    auto* compare_option = app.add_option(
        "--compare", compare,
        "A CSV of an earlier run: report on the standard output what differs from it");
    compare_option->type_name("FILE");
    std::vector<std::string> tolerances;
    app.add_option("--tolerance", tolerances,
                   "How far a number may move before it counts as different (default: 0): a "
                   "number for every column, or COLUMN=NUMBER for one (FS=0.05,PRT=0.1), "
                   "repeated or separated by commas; a bare number then serves the columns "
                   "not named. Columns: " +
                       column_names(fsf::batch::number_column_names()))
        ->type_name("[COLUMN=]NUMBER")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->needs(compare_option);
    std::string differences, report;
    app.add_option("--differences", differences,
                   "Write the differences as CSV into this file, one row each (case, relative "
                   "path, mode, column, old, new, moved by, kind); - puts them on the standard "
                   "output in place of the sentences")
        ->type_name("FILE")
        ->needs(compare_option);
    app.add_option("--report", report,
                   "Write a report page (HTML, self-contained, with plots) into this file: of "
                   "the comparison with --compare, else of this run alone")
        ->type_name("FILE.html");
    auto* quiet_flag =
        app.add_flag("-q,--quiet", quiet, "No progress line and no summary on the standard error");
    app.add_flag("--progress", progress,
                 "A progress line on the standard error even when it is no terminal")
        ->excludes(quiet_flag);
    try {
        app.parse(argc, argv);
        auto parsed = fsf::batch::tolerances_from_texts(tolerances);
        if (auto* problem = std::get_if<std::string>(&parsed)) {
            throw CLI::ValidationError("--tolerance", *problem);
        }
        options.tolerance = std::get<fsf::batch::Tolerances>(parsed);
        if (output == "-" && !compare.empty()) {
            throw CLI::ValidationError(output_option->get_name(),
                                       "the standard output carries the comparison's report");
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << fsf::batch::kProgramName << ": " << fsf::batch::terminal_text(e.what()) << "\n"
                  << "Run " << fsf::batch::kProgramName << " --help for the options.\n";
        return fsf::batch::kCannotRun;
    }
    if (!library.empty()) options.library = fsf::path_from_text(library);
    if (!isolation.empty()) options.isolation = fsf::batch::isolation_from_name(isolation);
    if (!shard.empty())
        options.shard = std::get<fsf::batch::Shard>(fsf::batch::shard_from_text(shard));
    if (!data_dir.empty()) options.data_dir = fsf::path_from_text(data_dir);
    if (!path_file.empty()) options.path_file = fsf::path_from_text(path_file);
    if (!output.empty() && output != "-") options.output = fsf::path_from_text(output);
    if (!compare.empty()) options.compare = fsf::path_from_text(compare);
    if (!resume.empty()) options.resume = fsf::path_from_text(resume);
    if (!scratch.empty()) options.scratch_dir = fsf::path_from_text(scratch);
    if (!differences.empty()) options.differences = fsf::path_from_text(differences);
    if (!report.empty()) options.report = fsf::path_from_text(report);
    options.case_list = &std::cin;

    // A line redrawn on the terminal of the standard error, unless the CSV
    // goes to that same terminal: the line would be mixed into it. Otherwise
    // one summary line at the end.
    const bool csv_on_terminal =
        !options.output && !options.compare && fsf::platform::standard_output_is_that_terminal();
    options.progress =
        quiet ? fsf::batch::ProgressDisplay::none
        : progress || (fsf::platform::standard_error_is_terminal() && !csv_on_terminal)
            ? fsf::batch::ProgressDisplay::live
            : fsf::batch::ProgressDisplay::summary;

    // A stop by Ctrl-C, kill or a closed terminal ends the batch in order:
    // workers killed, the cases left written as stopped rows, the results
    // file left as it was and the rows kept beside it.
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
#if defined(SIGHUP)
    std::signal(SIGHUP, on_stop_signal);
#endif
    fsf::batch::prepare_batch_process();
    std::ios::sync_with_stdio(false);
    return fsf::batch::batch_program(options, fsf::platform::own_executable(), std::cout, std::cerr,
                                     &stop_signal);
}
