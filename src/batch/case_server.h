// A case server: the batch program started again as a worker. It loads the
// library, runs the cases the batch sends it one at a time, each against a
// library as freshly loaded, and sends one answer per case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "calculation_case.h"
#include "calculation_run.h"
#include "linked_process.h"
#include "outcome.h"

namespace fsf::batch {

// How each case meets a freshly loaded library:
//  - process: a server per case (or per --cases-per-worker cases, which then
//    share one load);
//  - fork: the server loads the library once and runs each case in a copy
//    of itself (POSIX only);
//  - reload: the server loads the library for each case and unloads it
//    completely after it.
enum class Isolation { process, fork, reload };
std::string_view isolation_name(Isolation isolation);
std::optional<Isolation> isolation_from_name(std::string_view name);
// fork where the system copies a process, reload elsewhere.
Isolation fresh_isolation();

// Why a worker (a server, or a server's copy) ended without an answer.
std::string end_reason(const platform::ProcessEnd& end);

// The first argument that starts the program as a case server.
inline constexpr const char* kServerFlag = "--case-server";

// What the batch tells a server before its first case.
struct ServerSettings {
    Isolation isolation = Isolation::process;
    std::uint32_t cases = 0;            // it ends after these (process mode); 0: never
    std::filesystem::path library;      // empty: the one beside the program
    std::filesystem::path scratch_dir;  // where its cases' Last_input.txt goes
    // Where they go from the first case that finds no room in scratch_dir;
    // empty: nowhere else.
    std::filesystem::path fallback_dir;
    std::uint32_t copies_ahead = 2;  // fork mode; more hide their making where cores idle
};

// One message: its kind, the number of the case it concerns (0: none), and
// what it carries.
struct Message {
    enum class Kind : char {
        settings = 'S',   // the first from the batch
        run = 'C',        // a case to run
        results = 'R',    // a case's results
        failure = 'F',    // why a case has none
        not_fresh = 'N',  // why this server cannot give its cases a fresh library
        ready = 'W',      // the library is unloaded again: the next case may come
        // No room for Last_input.txt in the scratch directory: this case and
        // those after it write in the fallback directory.
        moved = 'M',
    };
    Kind kind = Kind::failure;
    std::uint64_t id = 0;
    std::string body;
};
std::string message_bytes(const Message& message);
// The first whole message taken off the front of `buffer`, nothing while it
// is incomplete; a failure when the bytes there are no message (the library
// wrote on the channel).
using Taken = Outcome<std::optional<Message>>;
Taken take_message(std::string& buffer);

std::string settings_body(const ServerSettings& settings);
std::optional<ServerSettings> settings_from_body(std::string_view body);
std::string case_body(const CalculationCase& c);
Outcome<CalculationCase> case_from_body(std::string_view body);
std::string results_body(const CalculationResults& results);
std::optional<CalculationResults> results_from_body(std::string_view body);

// Serves the batch on the channel that `channel` names until the batch
// closes it or the cases it takes are done. Never returns.
[[noreturn]] void serve_cases(std::string_view channel, const std::filesystem::path& program_dir);

}  // namespace fsf::batch
