#include "batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// The cases read and recalled on a thread of their own, in their order and
// a few dozen ahead of the workers, so that the thread that starts and reaps
// the workers does little else: a slot that comes free gets its next worker
// at once.
class CasePreparer {
  public:
    CasePreparer(std::size_t count, const std::function<BatchCase(std::size_t)>& prepare,
                 const std::function<bool()>& stopping)
        : prepare_(prepare), thread_([this, count, stopping] {
              for (std::size_t i = 0; i < count; ++i) {
                  {
                      std::unique_lock<std::mutex> lock(mutex_);
                      room_.wait(lock, [&] { return quit_ || ready_.size() < kAhead; });
                      if (quit_) return;
                  }
                  // A stop leaves the rest to take(): stopped rows need only
                  // their names.
                  if (stopping()) return finish();
                  BatchCase bc = prepare_(i);
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      ready_.push_back(std::move(bc));
                  }
                  filled_.notify_one();
              }
              finish();
          }) {}
    ~CasePreparer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        room_.notify_all();
        thread_.join();
    }
    CasePreparer(const CasePreparer&) = delete;
    CasePreparer& operator=(const CasePreparer&) = delete;

    // Case `index`, taken in order from 0.
    BatchCase take(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        filled_.wait(lock, [&] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            // Not prepared, since the batch stops: prepared here, which then
            // gives the name only.
            lock.unlock();
            return prepare_(index);
        }
        BatchCase bc = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        room_.notify_one();
        return bc;
    }

  private:
    static constexpr std::size_t kAhead = 64;
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        filled_.notify_all();
    }

    std::function<BatchCase(std::size_t)> prepare_;
    std::mutex mutex_;
    std::condition_variable filled_, room_;
    std::deque<BatchCase> ready_;
    bool quit_ = false, done_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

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
    std::size_t next_to_emit = 0;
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

    CasePreparer preparer(count, callbacks.prepare, stopping);
    std::size_t next_to_start = 0;
    auto take_next = [&]() -> std::pair<std::size_t, BatchCase> {
        const std::size_t i = next_to_start++;
        BatchCase bc = preparer.take(i);
        if (callbacks.taken) callbacks.taken(bc);
        return {i, std::move(bc)};
    };
    auto cases_left = [&] { return next_to_start < count; };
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
        std::vector<WorkerProcess*> running;
        for (Slot& s : slots) {
            if (s.worker) running.push_back(s.worker.get());
        }
        if (running.empty()) continue;
        // A bounded wait, so that a stop is noticed soon.
        const std::vector<WorkerProcess*> ready =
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
            if (!s.worker || std::find(ready.begin(), ready.end(), s.worker.get()) == ready.end()) {
                continue;
            }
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
