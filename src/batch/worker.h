// The program started as a worker: one case, one library call, one process,
// as a run of the windowed program makes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "worker_protocol.h"

namespace fsf::batch {

// How each case meets the library:
//  - process: a worker process per case (or per --cases-per-worker cases,
//    which then share one load);
//  - fork: the worker loads the library once and makes a copy of itself per
//    case, which calls it; the worker itself never calls it, so each case
//    starts from the same pristine copy (POSIX only);
//  - reload: the worker loads the library, runs a case, unloads it
//    completely and loads it again for the next case.
enum class Isolation { process, fork, reload };
std::string_view isolation_name(Isolation isolation);
std::optional<Isolation> isolation_from_name(std::string_view name);
// The mode that gives every case a fresh library without a process started
// per case on this system: fork where the system copies a process, reload
// elsewhere.
Isolation fresh_isolation();

// A worker of a fresh mode that finds that it cannot give its cases a fresh
// library ends with one of these exit statuses, its cases not yet answered
// left to run each in a process of its own. Nothing for other statuses.
inline constexpr int kThreadAtLoad = 70;  // the library started a thread while loading
inline constexpr int kFileAtLoad = 71;    // the library opened a file while loading
inline constexpr int kStayedLoaded = 72;  // the library stayed in the worker after its unload
inline constexpr int kThreadLeft = 73;    // the library left a thread running
std::optional<std::string_view> no_fresh_library_reason(int exit_status);

// The hidden first argument that starts the program as a worker.
inline constexpr const char* kWorkerFlag = "--worker";

struct WorkerRequest {
    CaseArguments case_arguments;
    std::filesystem::path scratch_dir;             // where this worker's Last_input.txt goes
    std::optional<std::filesystem::path> library;  // else the one beside the program
    // Cases run after the first in the same process, with the library loaded
    // once: only for libraries known to keep no state between calls.
    std::vector<CaseArguments> more_cases = {};
    Isolation isolation = Isolation::process;
};

// The worker's command line after the program, kWorkerFlag first; each case
// is a --scalars, a --fields and a --token, in this order. Paths travel as
// hex digits of their UTF-8 text, like the fields: the command line then
// holds nothing but letters, digits and commas, which every platform's
// quoting passes unchanged. The link to the answer channel follows it
// (kLinkOption), added where the worker is started. A fresh mode is named by
// --isolation and its name.
std::vector<std::string> worker_arguments(const WorkerRequest& request);
// What arguments take of a command line, as platform::ChildProcess's
// argument_room() counts it: each text with one more for its separator.
std::size_t arguments_length(const std::vector<std::string>& arguments);

// The worker option that names a file of the worker's cases (its path as
// path_argument() gives it): a --scalars, a --fields and a --token for each,
// one text a line, in their order.
inline constexpr const char* kCasesFileOption = "--cases-file";
// The command line of the worker for `request` within `room` characters
// (platform::ChildProcess::argument_room()): worker_arguments(request), or,
// where its cases would take more (Windows holds some thirty), the other
// arguments with the cases in `file`, a scratch file in the worker's own
// directory, named by kCasesFileOption. The reason when the file cannot be
// written.
std::variant<std::vector<std::string>, std::string> worker_command_line(
    const WorkerRequest& request, std::size_t room, const std::filesystem::path& file);
// The texts of a file of cases, or the reason why it cannot be read.
std::variant<std::vector<std::string>, std::string> arguments_in_file(
    const std::filesystem::path& file);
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
