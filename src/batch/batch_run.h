// The batch: a case server for each worker slot, each case with a time
// limit, the rows in the order of the cases whatever order they end in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "calculation_case.h"
#include "case_server.h"
#include "outcome.h"
#include "result_row.h"

namespace fsf::batch {

struct BatchSettings {
    std::filesystem::path program;                 // started with the server flag
    std::optional<std::filesystem::path> library;  // else the one beside the program
    unsigned jobs = 1;
    // Cases that share one load of the library in process mode: more than
    // one only for libraries known to keep no state between calls.
    unsigned cases_per_worker = 1;
    // A server that cannot give fork or reload's fresh library says so, and
    // the batch goes on with a process per case.
    Isolation isolation = Isolation::process;
    std::chrono::milliseconds timeout{60000};
    // A directory for each slot's Last_input.txt below it.
    std::filesystem::path scratch_root;
    // Where they go from the first write that finds no room below
    // scratch_root; empty: nowhere else.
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
    Outcome<CalculationCase> input = Failure{};
};

struct BatchCallbacks {
    // Case `index`, prepared ahead in the order of the cases on a thread of
    // its own: it must not touch what the other callbacks touch.
    std::function<BatchCase(std::size_t index)> prepare;
    // Each prepared case when a worker is free for it; may be empty.
    std::function<void(const BatchCase&)> taken;
    // Each row once, in the order of the cases.
    std::function<void(const ResultRow&)> row;
    // What the batch says once (a fresh mode given up, a full scratch
    // directory); may be empty.
    std::function<void(const std::string&)> notice;
    // After every case that ends; may be empty.
    std::function<void(const Progress&)> progress;
    // Non-zero (the signal that stops the batch): the workers are killed and
    // the cases left become stopped rows; may be null.
    const std::atomic<int>* stop = nullptr;
};

std::string timeout_reason(std::chrono::milliseconds timeout);
inline constexpr std::string_view kStoppedReason = "the batch was stopped before this case ended";

void run_batch(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks);

}  // namespace fsf::batch
