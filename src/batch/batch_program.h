// The batch program without its command line: where the path fields come
// from, the inputs, the run, the results file and the comparison.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fsf::batch {

inline constexpr const char* kProgramName = "fieldstrength-batch";

struct BatchOptions {
    std::vector<std::string> inputs;
    std::optional<std::filesystem::path> library;
    std::optional<std::filesystem::path> data_dir;   // else the program's directory
    std::optional<std::filesystem::path> path_file;  // a file in the PATH.DAT format
    unsigned jobs = 1;
    double timeout_seconds = 60;
    std::optional<std::filesystem::path> output;   // else the standard output
    std::optional<std::filesystem::path> compare;  // a results file of an earlier run
    double tolerance = 0;
    bool progress = false;  // counts and rate on `err` while it works
};

// Exit statuses.
inline constexpr int kAllRan = 0;            // every case ran; with a baseline: no differences
inline constexpr int kSomethingDiffers = 1;  // a case failed; with a baseline: a difference
inline constexpr int kCannotRun = 2;         // wrong options, files that cannot be read or written
inline constexpr int kStopped = 130;         // stopped by an interrupt

// `program` is the executable started as the workers. Results go to `out`
// unless an output file is named; with a baseline `out` gets the report of
// the comparison instead, and the results go only to the output file, if
// one is named. Messages go to `err`.
int batch_program(const BatchOptions& options, const std::filesystem::path& program,
                  std::ostream& out, std::ostream& err, const std::atomic<bool>* stop);

}  // namespace fsf::batch
