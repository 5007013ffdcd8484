// The batch program apart from its command-line parsing: where the path
// fields come from, the inputs, the run, the results file and the comparison.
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

// How much progress the batch shows on `err`.
enum class ProgressDisplay {
    none,
    summary,  // one line at the end: done, failed, differing, time
    live,     // a line redrawn as cases end, then the summary
};

struct BatchOptions {
    // Files and directories; "-" means one case read from `standard_input`.
    std::vector<std::string> inputs;
    // A file listing further inputs, one per line; "-" reads the list from
    // `standard_input`.
    std::optional<std::filesystem::path> files_from;
    std::istream* standard_input = nullptr;
    std::optional<std::filesystem::path> library;
    std::optional<std::filesystem::path> data_dir;   // default: the program's directory
    std::optional<std::filesystem::path> path_file;  // a file in PATH.DAT format
    unsigned jobs = 1;
    // Use more than 1 only for libraries known to keep no state between calls.
    unsigned cases_per_worker = 1;
    // How each case gets a fresh library. Unset means the platform's default
    // (fresh_isolation()), or one process per worker when cases share a
    // worker (cases_per_worker above 1).
    std::optional<Isolation> isolation;
    // Run only this share of the cases found and write its record beside the
    // output file (see shards.h).
    std::optional<Shard> shard;
    double timeout_seconds = 60;
    std::optional<std::filesystem::path> output;   // default: the standard output
    std::optional<std::filesystem::path> compare;  // a results file of an earlier run
    // A results file of a stopped run over these inputs. Its finished rows
    // (ok or failed) are kept and only the other cases run.
    std::optional<std::filesystem::path> resume;
    // Without this, rows kept from a file written by another build of the
    // library are refused (see shards.h).
    bool allow_mixed_libraries = false;
    // Where the workers' scratch directories go; by default the system's
    // scratch place (platform::scratch_temporary_directory()).
    std::optional<std::filesystem::path> scratch_dir;
    // How far each numeric column may move before it counts as different.
    Tolerances tolerance;
    // With a baseline: write the differences as CSV, one row each; "-" writes
    // them to the standard output instead of the report in sentences.
    std::optional<std::filesystem::path> differences;
    // An HTML page with the report of the comparison, or of this run alone.
    std::optional<std::filesystem::path> report;
    ProgressDisplay progress = ProgressDisplay::none;
};

// Exit statuses.
inline constexpr int kAllRan = 0;            // every case ran; with a baseline: no differences
inline constexpr int kSomethingDiffers = 1;  // a case failed; with a baseline: a difference
inline constexpr int kCannotRun = 2;         // bad options or inputs, files that cannot be
                                             // read or written, or no cases at all
// When stopped by a signal, the status is 128 plus its number, as shells report it.
constexpr int stopped_status(int signal_number) { return 128 + signal_number; }

// `program` is the executable started as the workers. Results go to `out`
// unless an output file is named; with a baseline, `out` gets the comparison
// report instead and the results go only to the output file, if one is named.
// Messages go to `err`. When `stop` becomes non-zero it holds the number of
// the signal that stops the batch. A stopped run leaves the output file
// untouched and keeps its rows beside it (NAME.partial, or NAME.2.partial and
// so on if that is taken), and says so on `err`.
int batch_program(const BatchOptions& options, const std::filesystem::path& program,
                  std::ostream& out, std::ostream& err, const std::atomic<int>* stop);

// How many of the `wanted` workers may run at once: no more than the free
// file descriptors allow, so that no valid case fails for lack of them.
unsigned workers_within_open_file_limit(unsigned wanted);

// Prepares the batch program before its first worker starts: output is
// written byte for byte, untranslated, and on Linux the program adopts any
// processes the workers leave behind, so that it can end them.
void prepare_batch_process();

}  // namespace fsf::batch
