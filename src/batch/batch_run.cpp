#include "batch_run.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "last_input_file.h"
#include "worker.h"
#include "worker_process.h"

namespace fsf::batch {

namespace {

struct Slot {
    std::filesystem::path scratch_dir;
    std::unique_ptr<WorkerProcess> worker;
    std::size_t index = 0;
    std::string name;
};

ResultRow row_of_worker(const std::string& name, const WorkerProcess& worker,
                        std::chrono::milliseconds timeout) {
    const WorkerEnd& end = worker.end();
    switch (end.kind) {
        case WorkerEnd::Kind::not_started:
            return failed_row(name, end.failure);
        case WorkerEnd::Kind::timed_out:
            return failed_row(name, timeout_reason(timeout));
        case WorkerEnd::Kind::signalled:
            return failed_row(name, "the worker ended by " + signal_text(end.value));
        case WorkerEnd::Kind::running:
            return stopped_row(name, kStoppedReason);
        case WorkerEnd::Kind::exited:
            break;
    }
    std::optional<WorkerAnswer> answer = answer_from_text(worker.output());
    if (answer && answer->results && end.value == 0) {
        return row_for_results(name, *answer->results);
    }
    if (answer && !answer->results) return failed_row(name, answer->failure);
    return failed_row(name, "the worker ended with exit status " + std::to_string(end.value) +
                                " without results");
}

}  // namespace

std::string timeout_reason(std::chrono::milliseconds timeout) {
    return "no results within the time limit of " +
           decimal_text(static_cast<double>(timeout.count()) / 1000.0) +
           " s: the worker was killed";
}

void run_batch(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks) {
    const Clock::time_point started = Clock::now();
    // No more workers than cases: each slot has its directory.
    const std::size_t jobs = std::max<std::size_t>(1, settings.jobs);
    std::vector<Slot> slots(std::max<std::size_t>(1, std::min(jobs, count)));
    for (std::size_t k = 0; k < slots.size(); ++k) {
        slots[k].scratch_dir = settings.scratch_root / ("worker-" + std::to_string(k + 1));
        std::error_code ec;
        std::filesystem::create_directories(slots[k].scratch_dir, ec);
    }

    std::vector<std::optional<ResultRow>> rows(count);
    std::size_t next_to_start = 0, next_to_emit = 0;
    Progress progress;
    progress.remaining = count;
    progress.total = count;

    auto finish = [&](std::size_t index, ResultRow row) {
        ++progress.done;
        if (row.failed()) ++progress.failed;
        --progress.remaining;
        rows[index] = std::move(row);
        while (next_to_emit < count && rows[next_to_emit]) {
            callbacks.row(*rows[next_to_emit]);
            rows[next_to_emit].reset();  // written out: no need to keep it
            ++next_to_emit;
        }
        if (callbacks.progress) {
            progress.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            callbacks.progress(progress);
        }
    };
    auto stopping = [&] { return callbacks.stop && callbacks.stop->load() != 0; };
    // What a worker that did not end by itself left behind is ended with it.
    auto end_strays = [&] {
        std::vector<const WorkerProcess*> running;
        for (const Slot& s : slots) {
            if (s.worker) running.push_back(s.worker.get());
        }
        WorkerProcess::end_strays(running);
    };

    // The next case, prepared while the workers run, so that a slot that
    // comes free gets its next worker at once.
    std::optional<std::pair<std::size_t, BatchCase>> ahead;
    auto take_next = [&]() -> std::pair<std::size_t, BatchCase> {
        if (ahead) return *std::exchange(ahead, std::nullopt);
        const std::size_t i = next_to_start++;
        return {i, callbacks.prepare(i)};
    };
    auto cases_left = [&] { return ahead || next_to_start < count; };
    // A free slot takes the next case; an unreadable input needs no worker:
    // its row is done at once, and the slot takes the case after it.
    auto fill = [&](Slot& s) {
        while (!s.worker && cases_left() && !stopping()) {
            auto [i, bc] = take_next();
            if (auto* problem = std::get_if<std::string>(&bc.input)) {
                finish(i, failed_row(bc.name, *problem));
                continue;
            }
            WorkerRequest request{case_arguments(std::get<CalculationCase>(bc.input)),
                                  s.scratch_dir, settings.library};
            s.worker = std::make_unique<WorkerProcess>(settings.program, worker_arguments(request),
                                                       Clock::now() + settings.timeout);
            s.index = i;
            s.name = std::move(bc.name);
        }
    };

    while (next_to_emit < count) {
        if (stopping()) {
            for (Slot& s : slots) {
                if (!s.worker) continue;
                s.worker->kill_now();
                finish(s.index, stopped_row(s.name, kStoppedReason));
                s.worker.reset();
            }
            while (cases_left()) {
                auto [i, bc] = take_next();
                finish(i, stopped_row(bc.name, kStoppedReason));
            }
            break;
        }
        for (Slot& s : slots) fill(s);
        if (!ahead && next_to_start < count && !stopping()) {
            const std::size_t i = next_to_start++;
            ahead.emplace(i, callbacks.prepare(i));
        }
        std::vector<WorkerProcess*> running;
        for (Slot& s : slots) {
            if (s.worker) running.push_back(s.worker.get());
        }
        if (running.empty()) continue;
        // A bounded wait, so that a stop is noticed soon.
        WorkerProcess::wait_for_any(running, Clock::now() + std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        // The ended workers are set aside, so that their slots take their next
        // cases before the rows of the ended ones are made and written.
        struct Ended {
            std::size_t index;
            std::string name;
            std::unique_ptr<WorkerProcess> worker;
        };
        std::vector<Ended> ended;
        bool strays = false;
        for (Slot& s : slots) {
            if (!s.worker) continue;
            s.worker->poll(now);
            if (s.worker->running()) continue;
            const WorkerEnd& end = s.worker->end();
            strays = strays || end.kind != WorkerEnd::Kind::exited || end.value != 0;
            ended.push_back({s.index, std::move(s.name), std::move(s.worker)});
        }
        if (strays) end_strays();
        if (ended.empty()) continue;
        for (Slot& s : slots) fill(s);
        for (Ended& e : ended) finish(e.index, row_of_worker(e.name, *e.worker, settings.timeout));
    }
    for (Slot& s : slots) s.worker.reset();
    end_strays();
}

}  // namespace fsf::batch
