// The batch program without its command line: where the path fields come
// from, the inputs, the run, the results file and the comparison.
#pragma once

#include <atomic>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_server.h"
#include "shards.h"
#include "tolerances.h"

namespace fsf::batch {

inline constexpr const char* kProgramName = "fieldstrength-batch";

// What the batch shows of its progress on `err`.
enum class ProgressDisplay {
    none,
    summary,  // one line at the end: done, failed, differing, time
    live,     // one line redrawn as cases end, the summary last
};

struct BatchOptions {
    // Files and directories; "-" stands for the list of them, one a line,
    // that `case_list` holds (the standard input).
    std::vector<std::string> inputs;
    std::istream* case_list = nullptr;
    std::optional<std::filesystem::path> library;
    std::optional<std::filesystem::path> data_dir;   // else the program's directory
    std::optional<std::filesystem::path> path_file;  // a file in the PATH.DAT format
    unsigned jobs = 1;
    // More than 1 only for libraries known to keep no state between calls.
    unsigned cases_per_worker = 1;
    // How each case meets a fresh library; nothing for the fresh mode of the
    // platform (fresh_isolation()), or a process per worker where cases
    // share one (cases_per_worker above 1).
    std::optional<Isolation> isolation;
    // Only this share of the cases found, its record beside the output file
    // (shards.h).
    std::optional<Shard> shard;
    double timeout_seconds = 60;
    std::optional<std::filesystem::path> output;   // else the standard output
    std::optional<std::filesystem::path> compare;  // a results file of an earlier run
    // A results file of a stopped run of these inputs: its finished rows
    // (ok or failed) are kept, the other cases run.
    std::optional<std::filesystem::path> resume;
    // Rows kept from a file of another build of the library are refused
    // without it (shards.h).
    bool allow_mixed_libraries = false;
    // Where the workers' scratch directories go, else the scratch place of
    // the system (platform::scratch_temporary_directory()).
    std::optional<std::filesystem::path> scratch_dir;
    // How far each number column may move before it counts as different.
    Tolerances tolerance;
    // With a baseline: the differences as CSV, one row each; "-" puts them
    // on the standard output in place of the sentences.
    std::optional<std::filesystem::path> differences;
    // A page of HTML with the report: of the comparison, or of this run alone.
    std::optional<std::filesystem::path> report;
    ProgressDisplay progress = ProgressDisplay::none;
};

// Exit statuses.
inline constexpr int kAllRan = 0;            // every case ran; with a baseline: no differences
inline constexpr int kSomethingDiffers = 1;  // a case failed; with a baseline: a difference
inline constexpr int kCannotRun = 2;         // wrong options or inputs, files that cannot be
                                             // read or written, no case at all
// Stopped by a signal: 128 and its number, as a shell reports it.
constexpr int stopped_status(int signal_number) { return 128 + signal_number; }

// `program` is the executable started as the workers. Results go to `out`
// unless an output file is named; with a baseline `out` gets the report of
// the comparison instead, and the results go only to the output file, if
// one is named. Messages go to `err`. `stop`, when it turns non-zero, holds
// the number of the signal that stops the batch: a stopped run leaves the
// output file as it was and keeps its rows beside it (NAME.partial, or
// NAME.2.partial and so on where that is taken), naming it on `err`.
int batch_program(const BatchOptions& options, const std::filesystem::path& program,
                  std::ostream& out, std::ostream& err, const std::atomic<int>* stop);

// How many workers may run at once when `wanted` are asked for: no more than
// the descriptors left allow, so that no good case fails for want of them.
unsigned workers_within_open_file_limit(unsigned wanted);

// Set-up of the batch program itself before its first worker: its output
// written byte for byte; on Linux it adopts what the workers' processes
// leave behind, so that it can end them.
void prepare_batch_process();

}  // namespace fsf::batch
