// The program started as a worker: one case, one library call, one process,
// as a run of the windowed program makes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worker_protocol.h"

namespace fsf::batch {

// The hidden first argument that starts the program as a worker.
inline constexpr const char* kWorkerFlag = "--worker";

struct WorkerRequest {
    CaseArguments case_arguments;
    std::filesystem::path scratch_dir;             // where this worker's Last_input.txt goes
    std::optional<std::filesystem::path> library;  // else the one beside the program
    // Cases run after the first in the same process, with the library loaded
    // once: only for libraries known to keep no state between calls.
    std::vector<CaseArguments> more_cases = {};
};

// The worker's command line after the program, kWorkerFlag first. Paths
// travel as hex digits of their UTF-8 text, like the fields: the command line
// then holds nothing but letters, digits and commas, which every platform's
// quoting passes unchanged.
std::vector<std::string> worker_arguments(const WorkerRequest& request);
std::string path_argument(const std::filesystem::path& path);
// Nothing for a text that is no path_argument() of a path.
std::optional<std::filesystem::path> path_from_argument(std::string_view argument);

// Runs the case through calculation_run and writes the answer to the
// standard output it was started with (each case's in turn, as it ends).
// Whatever the library itself writes to the standard output goes to the
// standard error, so it cannot spoil the answer. Returns the exit status of
// the last case: 0 with results, 2 for arguments that are not a case, 3 when
// the run failed.
int worker_main(const WorkerRequest& request, const std::filesystem::path& program_dir);

}  // namespace fsf::batch
