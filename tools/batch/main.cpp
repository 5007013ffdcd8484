// fieldstrength-batch: runs saved inputs through a calculation library, each
// case against a freshly loaded library, and writes the results as CSV or
// compares them with an earlier run. `merge` joins the results of shards.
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
#include "batch_run.h"
#include "case_server.h"
#include "help_page.h"
#include "library_probe.h"
#include "make_command.h"
#include "merge_command.h"
#include "output_text.h"
#include "own_path.h"
#include "platform_text.h"
#include "program_version.h"
#include "standard_streams.h"
#include "this_process.h"
#include "tolerances.h"

namespace {

// The number of the signal that asked the batch to stop, or 0. Setting an
// atomic is about all a signal handler can safely do, so the batch's loop
// polls this instead.
std::atomic<int> stop_signal{0};

extern "C" void on_stop_signal(int signal_number) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal_number);
}

// Accepts a number between `low` and `high` (an infinite `high` means no upper
// limit); the error message shows the range the way the user would type it.
// NaN and infinities are refused: a NaN tolerance would hide every change,
// and a NaN time limit would fail every case.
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

// Like CLI::ExistingDirectory, but the path is interpreted as the program's
// 8-bit text, as every path on the command line is.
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

const std::vector<std::pair<std::string, std::string>> kExitStatuses = {
    {"0", "every case ran; with --compare: nothing differs"},
    {"1", "a case failed; with --compare: something differs"},
    {"2",
     "options or inputs that cannot serve (an option unknown, repeated or out of its "
     "range, an input that does not exist, no case found, a library that cannot be "
     "loaded at all), a file that cannot be read or written"},
    {"128+N",
     "stopped by signal N (130 for Ctrl-C); the cases left are \"stopped\" rows, and "
     "with -o FILE they go to FILE.partial, FILE itself left as it was"},
};

// The parts of the batch's help other than its options.
fsf::batch::HelpPage batch_help() {
    const std::string name = fsf::batch::kProgramName;
    fsf::batch::HelpPage page;
    page.usage = {
        name + " [OPTION]... INPUT...", name + " [OPTION]... --files-from=FILE [INPUT]...",
        name + " merge SHARD.csv... -o ALL.csv", name + " make TEMPLATE -o DIR [OPTION]..."};
    page.description =
        "Runs saved inputs through a calculation library, each case against a freshly loaded "
        "library, and writes the results as CSV, one row per case after a header line; with "
        "--compare, reports what differs from an earlier run. Each INPUT is a file in the "
        "Last_input.txt format or a directory of them; - is one case read from the standard "
        "input. The CSV's columns and the comparison are described in docs/batch.md.";
    page.sections = {
        {"Commands",
         {{"merge SHARD.csv... -o ALL.csv",
           "Joins the results files of the shards of one run (--shard K/N) into the file that "
           "one run over the same inputs writes; " +
               name + " merge --help says more"},
          {"make TEMPLATE -o DIR",
           "Makes a directory of cases from one template case: receivers along a bearing or on "
           "a grid, boxes given several values; " +
               name + " make --help says more"}},
         {}},
        {"Exit status", kExitStatuses, {}, 9},
        {"Examples",
         {},
         {"  " + name + " cases/ --library old/libZIVIZ_O6.so -o baseline.csv",
          "  " + name + " cases/ --library new/libZIVIZ_O6.so \\",
          "      --compare baseline.csv --tolerance 0.05 -o new.csv",
          "  " + name + " cases/ --library new/libZIVIZ_O6.so \\",
          "      --compare baseline.csv --tolerance 0.01,PRT=0.1 \\",
          "      --differences moves.csv --report report.html",
          "  " + name + " cases/ --library new/libZIVIZ_O6.so \\",
          "      --resume new.csv.partial -o new.csv",
          "  find cases -name '*.txt' | " + name + " --files-from - -o results.csv"}},
    };
    return page;
}

// The batch's command line as the parser fills it in. Options that name paths
// are kept as typed and only turned into paths once parsing has succeeded.
struct BatchCommandLine {
    fsf::batch::BatchOptions options;
    std::string library, data_dir, path_file, output, compare, resume, isolation, shard, scratch;
    std::string files_from, differences, report;
    std::vector<std::string> tolerances;
    bool quiet = false, progress = false;
    CLI::Option* output_option = nullptr;
    CLI::Option* compare_option = nullptr;
};

// Options for the inputs, and for the library and data directories they use.
void add_input_options(CLI::App& app, BatchCommandLine& line) {
    app.add_option("inputs", line.options.inputs,
                   "Files in the Last_input.txt format, or directories of them; - is one case "
                   "read from the standard input")
        ->type_name("FILE|DIR|-");
    app.add_option("--files-from", line.files_from,
                   "Read the names of further inputs from FILE, one a line (- for the standard "
                   "input), after those of the command line")
        ->type_name("FILE");
    app.add_option("--library", line.library,
                   "The calculation library to test, exactly this file (default: the one the "
                   "windowed program loads: beside this program, else on the library search "
                   "path, else for an installed copy in the user's data directory, else the "
                   "stand-in)")
        ->type_name("FILE");
    auto* dir_option = app.add_option("--data-dir", line.data_dir,
                                      "Directory whose PATH.DAT or DRIVE.DAT names the data "
                                      "directories (default: where the windowed program "
                                      "looks for them)")
                           ->check(existing_directory())
                           ->type_name("DIR");
    app.add_option("--path-file", line.path_file,
                   "A file in the PATH.DAT format naming the data directories")
        ->type_name("FILE")
        ->excludes(dir_option);
}

CLI::Validator shard_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            auto shard = fsf::batch::shard_from_text(text);
            return shard ? std::string() : fsf::reason_of(shard);
        },
        "");
}

// Options for how the cases run: how many at once, how each gets a fresh
// library, which share of them, and how long each may take.
void add_run_options(CLI::App& app, BatchCommandLine& line) {
    app.add_option("-j,--jobs", line.options.jobs,
                   "Cases run at once (default: the cores this process may use)")
        ->check(number_from_to(1, 1024, true, "a whole number"))
        ->type_name("N");
    app.add_option("--cases-per-worker", line.options.cases_per_worker,
                   "Cases one worker process runs, the library loaded once (default: 1). Only "
                   "for a library known to keep no state between calls: otherwise a case's "
                   "results may depend on the cases before it")
        ->check(number_from_to(1, 32, true, "a whole number"))
        ->type_name("N");
    app.add_option("--isolation", line.isolation,
                   "How each case meets a fresh library: fork (Linux: the library loaded once "
                   "per worker, a copy of the worker per case), reload (the library loaded "
                   "and unloaded again for every case), process (a process per case). "
                   "Default: " +
                       std::string(fsf::batch::isolation_name(fsf::batch::fresh_isolation())) +
                       ", or process with --cases-per-worker. Where a library cannot be given "
                       "fresh that way, the batch says so once and runs a process per case")
        // The help text already lists the modes; without the empty description
        // the parser would append them to MODE as well.
        ->check(CLI::IsMember({"fork", "reload", "process"}).description(""))
        ->type_name("MODE");
    app.add_option("--shard", line.shard,
                   "Run only the K-th of N shares of the cases found (from 1), chosen from their "
                   "list sorted by name, so that N runs on N machines over the same inputs run "
                   "every case once; needs -o FILE, beside which FILE.shard records the share "
                   "for `" +
                       std::string(fsf::batch::kProgramName) + " merge`")
        ->check(shard_validator())
        ->type_name("K/N");
    // At most a week: a deadline beyond the clock's range would be no limit.
    app.add_option("--timeout", line.options.timeout_seconds,
                   "Seconds a case may take before its worker is killed (default: 60)")
        ->check(number_from_to(0.001, 7 * 24 * 3600.0, false, "a number of seconds"))
        ->type_name("SECONDS");
}

// Options for where the results go, which run they resume, and where the
// workers write.
void add_output_options(CLI::App& app, BatchCommandLine& line) {
    line.output_option =
        app.add_option("-o,--output", line.output,
                       "Write the CSV into this file instead of the standard output (- for "
                       "the standard output). A file (a link's target) is replaced only when "
                       "the run is complete: a stopped run leaves it as it was and its rows "
                       "in FILE.partial; a device or FIFO is written into; a directory is "
                       "refused")
            ->type_name("FILE");
    app.add_option("--resume", line.resume,
                   "The CSV of a stopped run of these inputs (its FILE.partial): the rows of "
                   "the cases that ran (ok or failed) are kept, the others run, and the CSV "
                   "is written whole, as one run that was never stopped writes it")
        ->type_name("FILE");
    app.add_flag(fsf::batch::kAllowMixedLibraries, line.options.allow_mixed_libraries,
                 "Resume a file of another build of the library, which FILE.library beside the "
                 "output then names");
    app.add_option("--scratch-dir", line.scratch,
                   "Where the workers write their cases' Last_input.txt (default: TMPDIR, else "
                   "/dev/shm where it is in memory, else the temporary directory); from the first "
                   "case that finds it full on, the temporary directory")
        ->check(existing_directory())
        ->type_name("DIR");
}

// Options for comparing with an earlier run, its differences and the report
// page.
void add_comparison_options(CLI::App& app, BatchCommandLine& line) {
    line.compare_option = app.add_option(
        "--compare", line.compare,
        "A CSV of an earlier run: report on the standard output what differs from it");
    line.compare_option->type_name("FILE");
    app.add_option("--tolerance", line.tolerances,
                   "How far a number may move before it counts as different (default: 0): a "
                   "number for every column, or COLUMN=NUMBER for one (FS=0.05,PRT=0.1), "
                   "repeated or separated by commas; a bare number then serves the columns "
                   "not named. Columns: " +
                       column_names(fsf::batch::number_column_names()))
        ->type_name("[COLUMN=]NUMBER")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->needs(line.compare_option);
    app.add_option("--differences", line.differences,
                   "Write the differences as CSV into this file, one row each (case, relative "
                   "path, mode, column, old, new, moved by, kind); - puts them on the standard "
                   "output in place of the sentences")
        ->type_name("FILE")
        ->needs(line.compare_option);
    app.add_option("--report", line.report,
                   "Write a report page (HTML, self-contained, with plots) into this file: of "
                   "the comparison with --compare, else of this run alone")
        ->type_name("FILE.html");
}

void add_display_options(CLI::App& app, BatchCommandLine& line) {
    auto* quiet_flag = app.add_flag("-q,--quiet", line.quiet,
                                    "No progress line and no summary on the standard error");
    app.add_flag("--progress", line.progress,
                 "A progress line on the standard error even when it is no terminal")
        ->excludes(quiet_flag);
}

// Checks the parser cannot do by itself. They throw the parser's own error
// type so that the refusal uses the same wording and exit status.
void check_batch_line(BatchCommandLine& line) {
    auto tolerance = fsf::batch::tolerances_from_texts(line.tolerances);
    if (!tolerance) throw CLI::ValidationError("--tolerance", fsf::reason_of(tolerance));
    line.options.tolerance = *tolerance;
    if (line.options.inputs.empty() && line.files_from.empty()) {
        throw CLI::ValidationError(
            "no input is given: name files or directories of cases, "
            "- for a case on the standard input, or --files-from FILE");
    }
    if (line.output == "-" && !line.compare.empty()) {
        throw CLI::ValidationError(line.output_option->get_name(),
                                   "the standard output carries the comparison's report");
    }
}

// Shows a live progress line when the standard error is a terminal, unless
// the CSV goes to the same terminal, where the line would get mixed into it.
// Otherwise only one summary line is shown at the end.
fsf::batch::ProgressDisplay progress_display(const BatchCommandLine& line,
                                             const fsf::batch::BatchOptions& options) {
    const bool csv_on_terminal =
        !options.output && !options.compare && fsf::platform::standard_output_is_that_terminal();
    if (line.quiet) return fsf::batch::ProgressDisplay::none;
    return line.progress || (fsf::platform::standard_error_is_terminal() && !csv_on_terminal)
               ? fsf::batch::ProgressDisplay::live
               : fsf::batch::ProgressDisplay::summary;
}

// The batch's options, with the typed paths, mode and shard converted.
fsf::batch::BatchOptions batch_options(const BatchCommandLine& line) {
    fsf::batch::BatchOptions options = line.options;
    auto path = [](const std::string& text) { return fsf::path_from_text(text); };
    if (!line.library.empty()) options.library = path(line.library);
    if (!line.isolation.empty()) {
        options.isolation = fsf::batch::isolation_from_name(line.isolation);
    }
    if (!line.shard.empty()) options.shard = fsf::batch::shard_from_text(line.shard).value();
    if (!line.data_dir.empty()) options.data_dir = path(line.data_dir);
    if (!line.path_file.empty()) options.path_file = path(line.path_file);
    if (!line.output.empty() && line.output != "-") options.output = path(line.output);
    if (!line.compare.empty()) options.compare = path(line.compare);
    if (!line.resume.empty()) options.resume = path(line.resume);
    if (!line.scratch.empty()) options.scratch_dir = path(line.scratch);
    if (!line.differences.empty()) options.differences = path(line.differences);
    if (!line.report.empty()) options.report = path(line.report);
    if (!line.files_from.empty()) options.files_from = path(line.files_from);
    options.standard_input = &std::cin;
    return options;
}

// Ctrl-C, kill or a closed terminal ends the batch in an orderly way: the
// workers are killed, the remaining cases are written as stopped rows, and
// the results file is left untouched with the rows kept beside it.
void stop_in_order_on_signals() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
#if defined(SIGHUP)
    std::signal(SIGHUP, on_stop_signal);
#endif
}

// The batch itself. Once the command line is accepted, the exit status is
// the run's (see kExitStatuses).
int batch_command(int argc, char** argv) {
    CLI::App app;
    app.name(fsf::batch::kProgramName);
    fsf::batch::help_and_version(app, batch_help());
    BatchCommandLine line;
    line.options.jobs = fsf::platform::usable_cores();
    add_input_options(app, line);
    add_run_options(app, line);
    add_output_options(app, line);
    add_comparison_options(app, line);
    add_display_options(app, line);
    auto parsed = fsf::batch::parse_command_line(app, [&] {
        app.parse(argc, argv);
        check_batch_line(line);
    });
    if (!parsed) return fsf::batch::exit_status(parsed.failure(), fsf::batch::kProgramName);
    if (*parsed == fsf::batch::CommandLine::answered) return 0;

    fsf::batch::BatchOptions options = batch_options(line);
    options.progress = progress_display(line, options);
    stop_in_order_on_signals();
    fsf::batch::prepare_batch_process();
    std::ios::sync_with_stdio(false);
    return fsf::batch::batch_program(options, fsf::platform::own_executable(), std::cout, std::cerr,
                                     &stop_signal);
}

// The arguments as the program's 8-bit strings (on Windows converted from the
// UTF-16 command line), with the pointer array the parsers expect.
struct ArgumentTexts {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    ArgumentTexts(int argc, char** argv) : texts(fsf::platform::command_line_texts(argc, argv)) {
        texts.insert(texts.begin(), argc > 0 ? argv[0] : fsf::batch::kProgramName);
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }
};

}  // namespace

int main(int argc, char** argv) {
    // This must happen before anything opens a file, which would otherwise
    // get the descriptor number of a closed standard stream. It applies to
    // the batch and to its workers alike.
    fsf::platform::open_closed_standard_streams();
    ArgumentTexts arguments(argc, argv);
    argc = arguments.argc();
    argv = arguments.argv();

    // The batch starts this program as one of its workers, or to test loading
    // the library; the channel follows the flag. Neither call returns.
    if (argc == 3 && std::string_view(argv[1]) == fsf::batch::kServerFlag) {
        fsf::batch::serve_cases(argv[2], fsf::platform::own_executable().parent_path());
    }
    if (argc == 3 && std::string_view(argv[1]) == fsf::batch::kProbeFlag) {
        fsf::batch::probe_library(argv[2], fsf::platform::own_executable().parent_path());
    }
    const std::string program = fsf::batch::kProgramName;
    if (argc > 1 && std::string_view(argv[1]) == "merge") {
        return fsf::batch::exit_status(merge_command(argc - 1, argv + 1), program + " merge");
    }
    if (argc > 1 && std::string_view(argv[1]) == "make") {
        return fsf::batch::exit_status(make_command(argc - 1, argv + 1), program + " make");
    }
    return batch_command(argc, argv);
}
