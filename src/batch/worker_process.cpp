/*
 * Wraps one child process of the batch and turns what the platform layer reports about it into a
 * WorkerEnd that the batch can explain in words. The constructor starts the process, poll() moves
 * its state forward and enforces the deadline, and kill_now() ends it early. take_end() copies the
 * platform's end into end_, and end_ leaves running only once, because poll() and kill_now()
 * return at once after that. wait_for_any() sleeps over several workers and names those that
 * poll() should then visit.
 */
#include "worker_process.h"

#include <algorithm>
#include <optional>

#include "batch_run.h"
#include "platform_text.h"
#include "standard_streams.h"
#include "this_process.h"

namespace fsf::batch {

std::string end_reason(const WorkerEnd& end, std::chrono::milliseconds timeout) {
    switch (end.kind) {
        case WorkerEnd::Kind::not_started:
            return end.failure;
        case WorkerEnd::Kind::timed_out:
            return timeout_reason(timeout);
        case WorkerEnd::Kind::signalled:
            return "the worker ended by " + platform::signal_text(end.value);
        case WorkerEnd::Kind::running:
            return std::string(kStoppedReason);
        case WorkerEnd::Kind::exited:
            break;
    }
    // Reached by exited alone, and for status 0 too: a clean exit still counts as a failure for a
    // case that got no answer.
    return "the worker ended with exit status " + std::to_string(end.value) + " without results";
}

// With room for 100 descriptors, 17 are set aside and 83 shared out; if a child held 4, 20 workers
// would fit. The result is at least 1 even when nothing is left, and at most `wanted`, which is
// raised to 1 first because clamp needs its lower bound not above its upper one.
unsigned workers_within_open_file_limit(unsigned wanted) {
    wanted = std::max(1u, wanted);
    const std::optional<std::size_t> room = platform::open_file_room();
    if (!room) return wanted;
    // Kept free for what the batch opens besides its workers: an input being
    // read, the results file, the baseline, the lists of processes.
    constexpr std::size_t kReserve = 16;
    // The one being started holds one more for a moment.
    const std::size_t left = *room > kReserve + 1 ? *room - kReserve - 1 : 0;
    const std::size_t workers = left / platform::ChildProcess::descriptors_held();
    return static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, wanted));
}

void prepare_batch_process() {
    platform::standard_output_as_bytes();
    platform::adopt_orphans();
}

WorkerProcess::WorkerProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, Clock::time_point deadline,
                             Isolation isolation)
    : process_(program, arguments, kLinkOption,
               isolation == Isolation::fork ? platform::SymbolBinding::at_start
                                            : platform::SymbolBinding::as_built),
      program_(program),
      deadline_(deadline),
      isolation_(isolation) {
    // A start that failed is known at once, so running() is already false for it when the
    // constructor returns.
    take_end();
}

// Overwrites end_ whenever the process is no longer running, so it must not be called after a
// timeout was recorded: the kill would then show in its place.
void WorkerProcess::take_end() {
    const platform::ProcessEnd& end = process_.end();
    switch (end.kind) {
        case platform::ProcessEnd::Kind::running:
            return;
        case platform::ProcessEnd::Kind::exited:
            end_ = {WorkerEnd::Kind::exited, end.value, {}};
            return;
        case platform::ProcessEnd::Kind::signalled:
            end_ = {WorkerEnd::Kind::signalled, end.value, {}};
            return;
        case platform::ProcessEnd::Kind::not_started:
            end_ = {WorkerEnd::Kind::not_started, 0,
                    // A worker lost after its start is no start that failed.
                    process_.id() == 0 ? "the worker " + path_text(program_) +
                                             " could not be started: " + end.failure
                                       : "the worker was lost: " + end.failure,
                    end.for_want_of_descriptors};
            return;
    }
}

// Output read as it comes, an end noticed at once, a deadline kept by
// killing the worker and what it started.
void WorkerProcess::poll(Clock::time_point now) {
    if (!running()) return;
    process_.poll();
    take_end();
    // Checked after take_end(), so a worker found ended in this same call keeps its own end even
    // when the deadline has passed.
    if (running() && now >= deadline_) {
        process_.end_tree();
        end_ = {WorkerEnd::Kind::timed_out, 0, {}};
    }
}

void WorkerProcess::kill_now() {
    if (!running()) return;
    process_.end_tree();
    take_end();
}

std::vector<WorkerProcess*> WorkerProcess::wait_for_any(const std::vector<WorkerProcess*>& workers,
                                                        Clock::time_point until) {
    std::vector<platform::ChildProcess*> children;
    for (WorkerProcess* w : workers) {
        // One that did not start has ended already: no wait for it.
        until = std::min(until, w->running() ? w->deadline_ : Clock::time_point());
        if (w->running()) children.push_back(&w->process_);
    }
    // Holds the running workers only; the loop below goes through all of them again, so that ended
    // ones are returned as well.
    const std::vector<platform::ChildProcess*> news =
        platform::ChildProcess::wait_for_any(children, until);
    // Read after the sleep, so that a deadline that passed during it counts.
    const Clock::time_point now = Clock::now();
    std::vector<WorkerProcess*> ready;
    for (WorkerProcess* w : workers) {
        if (!w->running() || now >= w->deadline_ ||
            std::find(news.begin(), news.end(), &w->process_) != news.end()) {
            ready.push_back(w);
        }
    }
    return ready;
}

std::size_t WorkerProcess::end_strays(const std::vector<const WorkerProcess*>& workers) {
    std::vector<const platform::ChildProcess*> children;
    for (const WorkerProcess* w : workers) children.push_back(&w->process_);
    return platform::ChildProcess::end_strays(children);
}

}  // namespace fsf::batch
