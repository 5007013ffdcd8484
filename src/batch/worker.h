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

// The worker's command line after the program, kWorkerFlag first; each case
// is a --scalars, a --fields and a --token, in this order. Paths travel as
// hex digits of their UTF-8 text, like the fields: the command line then
// holds nothing but letters, digits and commas, which every platform's
// quoting passes unchanged. The link to the answer channel follows it
// (kLinkOption), added where the worker is started.
std::vector<std::string> worker_arguments(const WorkerRequest& request);
std::string path_argument(const std::filesystem::path& path);
// Nothing for a text that is no path_argument() of a path.
std::optional<std::filesystem::path> path_from_argument(std::string_view argument);

// Runs each case through calculation_run and writes its answer on the
// channel that `link` names (platform::ParentLink), each case's as it ends.
// What the library prints goes to the standard error, where the worker's
// standard output goes too, so it cannot spoil an answer. Once the last
// answer is out the worker ends at once, with the exit status of the last
// case (0 with results, 2 for arguments that are not a case, 3 when the run
// failed, 4 when an answer could not be written, kCannotRun for a link that
// names no channel): a library's threads, exit handlers and unloading have
// no chance to spoil a case that has its answer. Never returns.
[[noreturn]] void worker_main(const WorkerRequest& request, std::string_view link,
                              const std::filesystem::path& program_dir);

}  // namespace fsf::batch
