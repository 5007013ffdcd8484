#include "batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "last_input_file.h"
#include "worker.h"
#include "worker_process.h"

namespace fsf::batch {

namespace {

// The cases a worker runs, with their places among all cases.
struct SlotCase {
    std::size_t index;
    BatchCase case_;
};

struct Slot {
    std::filesystem::path scratch_dir;
    std::unique_ptr<WorkerProcess> worker;
    std::vector<SlotCase> cases;
    std::vector<std::uint64_t> tokens;  // of the cases, asked of this worker
    std::size_t answered = 0;           // answers complete so far
    std::size_t scanned = 0;            // of the output, up to the last answer's end
};

// Counts the answers that the worker's output completes after those counted
// in `slot`: each byte is looked at about once, however many cases the
// worker has, so a worker of many cases costs no more per case than one of
// a few. (The answers themselves are read once, when the worker has ended.)
bool more_answers_complete(Slot& slot) {
    const std::string_view output = slot.worker->output();
    const std::size_t before = slot.answered;
    for (std::size_t to; (to = next_answer_end(output, slot.scanned)) != std::string_view::npos;) {
        slot.scanned = to;
        ++slot.answered;
    }
    return slot.answered > before;
}

// The answer that counts for each case a worker is done with.
std::vector<WorkerAnswer> answers_of(const WorkerProcess& worker,
                                     const std::vector<std::uint64_t>& tokens) {
    return case_answers(worker.output(), tokens, worker.process_id());
}

ResultRow row_of_answer(const std::string& name, const WorkerAnswer& answer) {
    return answer.results ? row_for_results(name, *answer.results)
                          : failed_row(name, answer.failure);
}

// The rows of an ended worker's cases: a row for each case it answered and
// for the case it ended at; the cases after that did not run and are handed
// back in `not_run`. The last case of a worker that answered them all takes
// the worker's end as well: a crash on the way out, or an exit status that
// says something went wrong, fails it.
std::vector<std::pair<std::size_t, ResultRow>> rows_of_worker(
    std::vector<SlotCase>& cases, const std::vector<std::uint64_t>& tokens,
    const WorkerProcess& worker, std::chrono::milliseconds timeout,
    std::vector<SlotCase>& not_run) {
    const WorkerEnd& end = worker.end();
    const std::vector<WorkerAnswer> answers = answers_of(worker, tokens);
    const bool clean = end.kind == WorkerEnd::Kind::exited && end.value == 0;
    std::vector<std::pair<std::size_t, ResultRow>> rows;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string& name = cases[k].case_.name;
        if (k + 1 < cases.size() && k < answers.size()) {
            rows.emplace_back(cases[k].index, row_of_answer(name, answers[k]));
        } else if (k + 1 == cases.size() && k < answers.size()) {
            const bool plain_failure = end.kind == WorkerEnd::Kind::exited && !answers[k].results;
            rows.emplace_back(cases[k].index, clean || plain_failure
                                                  ? row_of_answer(name, answers[k])
                                                  : failed_row(name, end_reason(end, timeout)));
        } else if (k == answers.size()) {
            const std::string reason = end_reason(end, timeout);
            rows.emplace_back(cases[k].index, end.kind == WorkerEnd::Kind::running
                                                  ? stopped_row(name, reason)
                                                  : failed_row(name, reason));
        } else {
            not_run.push_back(std::move(cases[k]));
        }
    }
    return rows;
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
    // Cases of a worker that ended before it reached them, to be run again.
    std::deque<SlotCase> again;
    auto take_next = [&]() -> SlotCase {
        if (!again.empty()) {
            SlotCase c = std::move(again.front());
            again.pop_front();
            return c;
        }
        const std::size_t i = next_to_start++;
        BatchCase bc = preparer.take(i);
        if (callbacks.taken) callbacks.taken(bc);
        return {i, std::move(bc)};
    };
    auto cases_left = [&] { return !again.empty() || next_to_start < count; };
    Isolation isolation = settings.isolation;
    std::size_t per_worker = std::max(1u, settings.cases_per_worker);
    // A worker of a fresh mode takes an even share of the cases not yet
    // started, so few towards the end that the last workers end together;
    // but, where every slot can have that many, never fewer than are worth
    // its start, which under wine costs as much as some twenty cases.
    auto share_of = [&](std::size_t cases) {
        return std::max<std::size_t>(1, cases / slots.size());
    };
    const std::size_t fewest = std::min(kFreshCasesPerWorkerAtLeast, share_of(count));
    auto cases_for_next_worker = [&]() -> std::size_t {
        if (isolation == Isolation::process) return per_worker;
        const std::size_t left = again.size() + (count - next_to_start);
        return std::clamp<std::size_t>(share_of(left), fewest, kFreshCasesPerWorker);
    };
    const std::size_t room = platform::ChildProcess::argument_room();
    // A worker that could not give its cases a fresh library: the cases it
    // answered stand, the others run again, each in a process of its own
    // from now on.
    auto handed_back = [&](std::vector<SlotCase>& cases, const std::vector<std::uint64_t>& tokens,
                           const WorkerProcess& worker) {
        const WorkerEnd& end = worker.end();
        if (end.kind != WorkerEnd::Kind::exited) return false;
        const std::optional<std::string_view> reason = no_fresh_library_reason(end.value);
        if (!reason || worker.isolation() == Isolation::process) return false;
        const std::vector<WorkerAnswer> answers = answers_of(worker, tokens);
        for (std::size_t k = 0; k < cases.size(); ++k) {
            if (k < answers.size()) {
                finish(cases[k].index, row_of_answer(cases[k].case_.name, answers[k]));
            } else {
                again.push_back(std::move(cases[k]));
            }
        }
        if (isolation != Isolation::process) {
            isolation = Isolation::process;
            per_worker = 1;
            if (callbacks.notice) {
                callbacks.notice(std::string(*reason) +
                                 ": every case left runs in a process of its own");
            }
        }
        return true;
    };
    // A fresh token for every case asked of a worker: its answer must repeat
    // it. Random, so that no answer of another case or run can match by
    // chance.
    std::mt19937_64 tokens{std::random_device{}() ^
                           static_cast<std::uint64_t>(started.time_since_epoch().count())};
    auto running_workers = [&] {
        return std::any_of(slots.begin(), slots.end(),
                           [](const Slot& s) { return s.worker != nullptr; });
    };
    // Set when a worker could not start for want of descriptors while others
    // ran: no slot tries again before one of those has ended and given its
    // descriptors back.
    bool short_of_descriptors = false;
    // A free slot takes its next cases; an unreadable input needs no worker:
    // its row is done at once, and the slot takes the case after it.
    auto fill = [&](Slot& s) {
        if (s.worker || short_of_descriptors) return;
        s.cases.clear();
        s.tokens.clear();
        s.answered = 0;
        s.scanned = 0;
        const std::size_t wanted = cases_for_next_worker();
        while (s.cases.size() < wanted && cases_left() && !stopping()) {
            SlotCase c = take_next();
            if (auto* problem = std::get_if<std::string>(&c.case_.input)) {
                finish(c.index, failed_row(c.case_.name, *problem));
                continue;
            }
            s.cases.push_back(std::move(c));
        }
        if (s.cases.empty()) return;
        auto arguments = [&](const SlotCase& c) {
            CaseArguments a = case_arguments(std::get<CalculationCase>(c.case_.input));
            a.token = tokens();
            s.tokens.push_back(a.token);
            return a;
        };
        WorkerRequest request{arguments(s.cases.front()), s.scratch_dir, settings.library};
        for (std::size_t k = 1; k < s.cases.size(); ++k) {
            request.more_cases.push_back(arguments(s.cases[k]));
        }
        request.isolation = isolation;
        auto command_line = worker_command_line(request, room, s.scratch_dir / "cases.txt");
        if (auto* reason = std::get_if<std::string>(&command_line)) {
            for (SlotCase& c : s.cases) finish(c.index, failed_row(c.case_.name, *reason));
            s.cases.clear();
            s.tokens.clear();
            return;
        }
        const bool others_run = running_workers();
        auto worker = std::make_unique<WorkerProcess>(
            settings.program, std::get<std::vector<std::string>>(command_line),
            Clock::now() + settings.timeout, isolation);
        // No descriptor for it now, but one comes back when a running worker
        // ends: its cases wait for that, first in the queue, in their order.
        // With no worker running none will come back, and the case fails.
        if (worker->end().for_want_of_descriptors && others_run) {
            for (auto c = s.cases.rbegin(); c != s.cases.rend(); ++c) {
                again.push_front(std::move(*c));
            }
            s.cases.clear();
            s.tokens.clear();
            short_of_descriptors = true;
            return;
        }
        s.worker = std::move(worker);
    };

    while (next_to_emit < count) {
        if (stopping()) {
            for (Slot& s : slots) {
                if (!s.worker) continue;
                s.worker->kill_now();
                // What the worker answered stands; the rest did not run.
                const std::vector<WorkerAnswer> answers = answers_of(*s.worker, s.tokens);
                for (std::size_t k = 0; k < s.cases.size(); ++k) {
                    const std::string& name = s.cases[k].case_.name;
                    finish(s.cases[k].index, k < answers.size()
                                                 ? row_of_answer(name, answers[k])
                                                 : stopped_row(name, kStoppedReason));
                }
                s.worker.reset();
            }
            while (cases_left()) {
                SlotCase c = take_next();
                finish(c.index, stopped_row(c.case_.name, kStoppedReason));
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
            std::vector<SlotCase> cases;
            std::vector<std::uint64_t> tokens;
            std::unique_ptr<WorkerProcess> worker;
        };
        std::vector<Ended> ended;
        bool strays = false;
        for (Slot& s : slots) {
            if (!s.worker || std::find(ready.begin(), ready.end(), s.worker.get()) == ready.end()) {
                continue;
            }
            s.worker->poll(now);
            if (s.worker->running()) {
                // Each case has the time limit: a worker of several cases
                // gets it anew with every answer.
                if (s.cases.size() > 1 && more_answers_complete(s)) {
                    s.worker->set_deadline(now + settings.timeout);
                }
                continue;
            }
            const WorkerEnd& end = s.worker->end();
            strays = strays || end.kind != WorkerEnd::Kind::exited || end.value != 0;
            ended.push_back({std::move(s.cases), std::move(s.tokens), std::move(s.worker)});
            s.cases.clear();
            s.tokens.clear();
        }
        if (strays) end_strays();
        if (ended.empty()) continue;
        short_of_descriptors = false;
        for (Slot& s : slots) fill(s);
        for (Ended& e : ended) {
            if (handed_back(e.cases, e.tokens, *e.worker)) continue;
            std::vector<SlotCase> not_run;
            for (auto& [index, row] :
                 rows_of_worker(e.cases, e.tokens, *e.worker, settings.timeout, not_run)) {
                finish(index, std::move(row));
            }
            for (SlotCase& c : not_run) again.push_back(std::move(c));
        }
    }
    for (Slot& s : slots) s.worker.reset();
    end_strays();
}

}  // namespace fsf::batch
