// The batch: a case server (case_server.h) for each of its worker slots,
// each case with a time limit; the rows come out in the order of the cases,
// whatever order the workers finish them in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "calculation_case.h"
#include "case_server.h"
#include "result_row.h"

namespace fsf::batch {

struct BatchSettings {
    std::filesystem::path program;                 // started with the server flag
    std::optional<std::filesystem::path> library;  // else the one beside the program
    unsigned jobs = 1;
    // Cases one worker process runs, the library loaded once: more than one
    // only for libraries known to keep no state between calls.
    unsigned cases_per_worker = 1;
    // With fork or reload a server runs every case it is sent, each against
    // a fresh library; one that finds it cannot give them one says so, and
    // the batch goes on with a process per case.
    Isolation isolation = Isolation::process;
    std::chrono::milliseconds timeout{60000};
    // Each worker slot gets a directory of its own below it, for the
    // Last_input.txt its runs write.
    std::filesystem::path scratch_root;
    // Where they go instead from the first write that finds no room below
    // scratch_root; empty where there is no other place.
    std::filesystem::path fallback_scratch_root;
};

struct Progress {
    std::size_t done = 0;  // ok and failed
    std::size_t failed = 0;
    std::size_t total = 0;
    std::size_t remaining = 0;
    double seconds = 0;  // since the batch started
};

struct BatchCase {
    std::string name;
    // The case to run, or why there is none (an unreadable input).
    std::variant<CalculationCase, std::string> input;
};

struct BatchCallbacks {
    // Case `index` of `count`, prepared ahead of the workers on a thread of
    // its own, in the order of the cases: it must not touch what the other
    // callbacks touch.
    std::function<BatchCase(std::size_t index)> prepare;
    // Each prepared case, on the batch's own thread, when a worker is free
    // for it; may be empty.
    std::function<void(const BatchCase&)> taken;
    // Each row once, in the order of the cases.
    std::function<void(const ResultRow&)> row;
    // Said once, when the batch gives up a fresh mode for a process per
    // case, with the reason; may be empty.
    std::function<void(const std::string&)> notice;
    // After every case that ends; may be empty.
    std::function<void(const Progress&)> progress;
    // When it turns non-zero (the number of the signal that stops the
    // batch) the running workers are killed and the cases left become
    // stopped rows; may be null.
    const std::atomic<int>* stop = nullptr;
};

// The reason of a row whose worker gave no results.
std::string timeout_reason(std::chrono::milliseconds timeout);
// The reason of a row of a case that the batch was stopped before it ended.
inline constexpr std::string_view kStoppedReason = "the batch was stopped before this case ended";

void run_batch(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks);

}  // namespace fsf::batch
