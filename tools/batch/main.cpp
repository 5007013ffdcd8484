// fieldstrength-batch: runs saved inputs through a calculation library, one
// worker process per case, and writes the results as CSV or compares them
// with an earlier run.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "batch_program.h"
#include "platform_text.h"
#include "worker.h"
#include "worker_process.h"

namespace {

// The one flag an interrupt may set; the batch loop looks at it.
std::atomic<bool> stop_requested{false};

extern "C" void on_interrupt(int) { stop_requested = true; }

int worker(int argc, char** argv) {
    CLI::App app{"worker of fieldstrength-batch"};
    fsf::batch::WorkerRequest request;
    std::string scratch, library;
    app.add_option("--scalars", request.case_arguments.scalars)->required();
    app.add_option("--fields", request.case_arguments.fields)->required();
    app.add_option("--scratch", scratch)->required();
    app.add_option("--library", library);
    try {
        // The worker flag stands where the parser expects the program's name.
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : fsf::batch::kCannotRun;
    }
    std::optional<std::filesystem::path> scratch_dir = fsf::batch::path_from_argument(scratch);
    if (!scratch_dir) {
        std::cerr << "--scratch: no path in hex digits: " << scratch << "\n";
        return fsf::batch::kCannotRun;
    }
    request.scratch_dir = *scratch_dir;
    if (!library.empty()) {
        request.library = fsf::batch::path_from_argument(library);
        if (!request.library) {
            std::cerr << "--library: no path in hex digits: " << library << "\n";
            return fsf::batch::kCannotRun;
        }
    }
    return fsf::batch::worker_main(request, fsf::batch::own_executable().parent_path());
}

// CLI::ExistingDirectory, with the path read as the program's text names it.
CLI::Validator existing_directory() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code ec;
            if (std::filesystem::is_directory(fsf::path_from_text(text), ec)) return {};
            return "Directory does not exist: " + text;
        },
        "DIR");
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments as the program's 8-bit texts; on Windows from the UTF-16
    // command line (command_line_texts).
    std::vector<std::string> texts = fsf::batch::command_line_texts(argc, argv);
    texts.insert(texts.begin(), argc > 0 ? argv[0] : fsf::batch::kProgramName);
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    argc = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
    argv = pointers.data();

    if (argc > 1 && std::string_view(argv[1]) == fsf::batch::kWorkerFlag) {
        return worker(argc, argv);
    }

    CLI::App app{
        "Runs saved inputs (files in the Last_input.txt format, or directories of them) "
        "through a calculation library, each case in a process of its own, and writes the "
        "results as CSV; with --compare, reports what differs from an earlier run."};
    app.name(fsf::batch::kProgramName);
    fsf::batch::BatchOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string library, data_dir, path_file, output, compare;

    app.add_option("inputs", options.inputs, "Files in the Last_input.txt format, or directories")
        ->required();
    app.add_option("--library", library,
                   "The calculation library to test (default: the one the windowed program "
                   "loads, beside this program)");
    auto* dir_option = app.add_option("--data-dir", data_dir,
                                      "Directory whose PATH.DAT or DRIVE.DAT names the data "
                                      "directories (default: this program's directory)")
                           ->check(existing_directory());
    app.add_option("--path-file", path_file,
                   "A file in the PATH.DAT format naming the data directories")
        ->excludes(dir_option);
    app.add_option("-j,--jobs", options.jobs, "Cases run at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    // A week at most: a deadline beyond the clock's range would be no limit.
    app.add_option("--timeout", options.timeout_seconds,
                   "Seconds a case may take before its worker is killed (default: 60)")
        ->check(CLI::Range(0.001, 7 * 24 * 3600.0));
    app.add_option("-o,--output", output,
                   "Write the CSV into this file instead of the standard output");
    auto* compare_option = app.add_option(
        "--compare", compare,
        "A CSV of an earlier run: report on the standard output what differs from it");
    app.add_option("--tolerance", options.tolerance,
                   "How far a number may move before it counts as different (default: 0)")
        ->check(CLI::NonNegativeNumber)
        ->needs(compare_option);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : fsf::batch::kCannotRun;
    }
    if (!library.empty()) options.library = fsf::path_from_text(library);
    if (!data_dir.empty()) options.data_dir = fsf::path_from_text(data_dir);
    if (!path_file.empty()) options.path_file = fsf::path_from_text(path_file);
    if (!output.empty()) options.output = fsf::path_from_text(output);
    if (!compare.empty()) options.compare = fsf::path_from_text(compare);
    options.progress = fsf::batch::standard_error_is_terminal();

    // An interrupt stops the batch in order: workers killed, the cases left
    // written as stopped rows.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    fsf::batch::prepare_batch_process();
    std::ios::sync_with_stdio(false);
    return fsf::batch::batch_program(options, fsf::batch::own_executable(), std::cout, std::cerr,
                                     &stop_requested);
}
