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

#include "cases_ahead.h"
#include "last_input_file.h"
#include "linked_process.h"
#include "output_text.h"
#include "platform_text.h"

namespace fsf::batch {

namespace {

using Clock = std::chrono::steady_clock;

// The batch's own running time: a wait that ended more than a second after
// it was asked to was a stop of the batch (Ctrl+Z, a suspended machine),
// which no case's time limit counts. A case that answered meanwhile is done.
class RunningClock {
  public:
    Clock::time_point now() const { return Clock::now() - paused_; }
    void waited_until(Clock::time_point until) {
        const Clock::duration late = now() - until;
        if (late > std::chrono::seconds(1)) paused_ += late;
    }
    Clock::time_point real(Clock::time_point running) const { return running + paused_; }

  private:
    Clock::duration paused_{};
};

struct Worker;

// What a worker's reader thread hears: a message, bytes that are none, or
// the worker's end, the last.
struct Event {
    Worker* worker;
    std::optional<Message> message;
    std::optional<std::string> junk;
    std::optional<platform::ProcessEnd> end;
    std::optional<platform::StartFailure> not_started;  // the only event then
    bool started = false;                               // the first event of one that started
};

class Events {
  public:
    void push(Event e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(e));
        }
        arrived_.notify_one();
    }
    // Every event so far, waited for until `until` (a time of the system's
    // clock) while there is none.
    std::deque<Event> take(Clock::time_point until) {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_until(lock, until, [&] { return !events_.empty(); });
        return std::exchange(events_, {});
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
};

// A case with its place among all cases.
struct SlotCase {
    std::size_t index;
    BatchCase case_;
};

// A running case server and the batch's view of it.
struct Worker {
    std::unique_ptr<platform::ChildProcess> process;
    Isolation isolation = Isolation::process;
    // The cases it takes yet before it ends by itself; none: no limit.
    std::optional<std::uint32_t> takes;
    // Sent and not answered, in their order: the first runs, the next waits
    // in the channel, so that the server need not wait for the batch.
    std::deque<std::pair<std::uint64_t, SlotCase>> cases;
    // Of the cases sent, how many it runs yet; none: all of them.
    std::optional<std::size_t> runs;
    bool unloading = false;      // after a reload's answer, until it says it is ready
    Clock::time_point deadline;  // of the first case, or of the unload
    bool killed_for_time = false;
    bool said_not_fresh = false;
    std::thread reader;

    bool timed() const { return unloading || !cases.empty(); }
    bool started = false;  // and told its settings: it may be sent cases

    // Started and told its settings here, on a thread of its own, as many at
    // once as there are slots; then the messages it sends, as they come,
    // until its end.
    void run(const std::filesystem::path& program, const std::string& settings, Events& events) {
        auto made = platform::ChildProcess::start(program, {kServerFlag});
        if (auto* failure = std::get_if<platform::StartFailure>(&made)) {
            events.push({this, {}, {}, {}, std::move(*failure), false});
            return;
        }
        process = std::move(std::get<std::unique_ptr<platform::ChildProcess>>(made));
        // One that cannot be told has ended already: its end comes as an event.
        process->send(settings);
        events.push({this, {}, {}, {}, {}, true});
        std::string inbox;
        bool spoiled = false;
        while (process->receive(inbox)) {
            for (Taken t; !spoiled && ((t = take_message(inbox)).message || t.junk);) {
                spoiled = t.junk.has_value();
                events.push(
                    {this, std::move(t.message), std::move(t.junk), std::nullopt, {}, false});
            }
            if (spoiled) inbox.clear();
        }
        events.push({this, std::nullopt, std::nullopt, process->wait(), {}, false});
    }
};

// The cases a worker is sent ahead of the one it runs.
constexpr std::size_t kCasesAhead = 2;

}  // namespace

namespace {

std::string seconds_text(std::chrono::milliseconds time) {
    return decimal_text(static_cast<double>(time.count()) / 1000.0);
}

}  // namespace

std::string timeout_reason(std::chrono::milliseconds timeout) {
    return "no results within the time limit of " + seconds_text(timeout) +
           " s: the worker was killed";
}

void run_batch(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks) {
    const Clock::time_point started = Clock::now();
    RunningClock clock;
    // No more workers than cases: each slot has its directory.
    struct Slot {
        std::filesystem::path scratch_dir;
        std::filesystem::path fallback_dir;  // made by the server that needs it
        std::unique_ptr<Worker> worker;
    };
    std::vector<Slot> slots(
        std::clamp<std::size_t>(settings.jobs, 1, std::max<std::size_t>(count, 1)));
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::string name = "worker-" + std::to_string(k + 1);
        slots[k].scratch_dir = settings.scratch_root / name;
        if (!settings.fallback_scratch_root.empty()) {
            slots[k].fallback_dir = settings.fallback_scratch_root / name;
        }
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

    CasePreparer preparer(count, callbacks.prepare, stopping);
    std::size_t next_to_start = 0;
    // Cases sent to a worker that ended before it ran them, to be run again.
    std::deque<SlotCase> again;
    auto cases_left = [&] { return !again.empty() || next_to_start < count; };
    // The next case that needs a worker: an unreadable input's row is done
    // at once.
    auto take_next = [&]() -> std::optional<SlotCase> {
        if (!again.empty() && !stopping()) {
            SlotCase c = std::move(again.front());
            again.pop_front();
            return c;
        }
        // A stop leaves the cases not begun to become stopped rows.
        while (next_to_start < count && !stopping()) {
            const std::size_t i = next_to_start++;
            BatchCase bc = preparer.take(i);
            if (callbacks.taken) callbacks.taken(bc);
            if (auto* problem = std::get_if<std::string>(&bc.input)) {
                finish(i, failed_row(bc.name, *problem));
                continue;
            }
            return SlotCase{i, std::move(bc)};
        }
        return std::nullopt;
    };

    Isolation isolation = settings.isolation;
    std::optional<std::uint32_t> per_worker;
    if (isolation == Isolation::process) per_worker = std::max(1u, settings.cases_per_worker);
    // Said once, when the batch gives up a fresh mode.
    auto give_up_fresh = [&](const std::string& reason) {
        if (isolation == Isolation::process) return;
        isolation = Isolation::process;
        per_worker = 1;
        if (callbacks.notice) {
            callbacks.notice(reason + ": every case left runs in a process of its own");
        }
    };

    // Set once a server found no room for a case's file in its scratch
    // directory: the workers started after it are sent to the fallback at
    // once, and the batch says so once for all of them.
    bool scratch_full = false;

    Events events;
    std::uint64_t last_id = 0;
    // Set when a worker could not start for want of descriptors while others
    // ran: no slot tries again before one of those has ended.
    bool short_of_descriptors = false;
    bool strays_left = false;
    // Workers that have answered all they take, ending by themselves: their
    // slots start the next at once.
    std::vector<std::unique_ptr<Worker>> ending;
    auto others_running = [&] {
        return !ending.empty() || std::any_of(slots.begin(), slots.end(),
                                              [](const Slot& s) { return s.worker != nullptr; });
    };
    auto start_worker = [&](Slot& s) {
        auto w = std::make_unique<Worker>();
        w->isolation = isolation;
        w->takes = per_worker;
        const ServerSettings told{isolation, per_worker.value_or(0),
                                  settings.library.value_or(std::filesystem::path()),
                                  scratch_full ? s.fallback_dir : s.scratch_dir,
                                  scratch_full ? std::filesystem::path() : s.fallback_dir};
        w->reader =
            std::thread([&, raw = w.get(),
                         m = message_bytes({Message::Kind::settings, 0, settings_body(told)})] {
                raw->run(settings.program, m, events);
            });
        s.worker = std::move(w);
    };
    auto forget = [&](Worker& w) {
        w.reader.join();
        for (Slot& s : slots) {
            if (s.worker.get() == &w) s.worker.reset();
        }
        std::erase_if(ending, [&](const std::unique_ptr<Worker>& p) { return p.get() == &w; });
    };
    // Each message on its own: the copies of a fork server each read one.
    auto send_cases = [&](Worker& w) {
        while (w.started && w.cases.size() <= kCasesAhead && w.takes != 0u) {
            std::optional<SlotCase> c = take_next();
            if (!c) return;
            if (!w.timed()) w.deadline = clock.now() + settings.timeout;
            w.process->send(message_bytes({Message::Kind::run, ++last_id,
                                           case_body(std::get<CalculationCase>(c->case_.input))}));
            w.cases.emplace_back(last_id, std::move(*c));
            if (w.takes) --*w.takes;
        }
    };
    auto answered = [&](Worker& w, ResultRow row) {
        finish(w.cases.front().second.index, std::move(row));
        w.cases.pop_front();
        if (w.runs) --*w.runs;
        // A reload runs its next case once the library has gone.
        w.unloading = w.isolation == Isolation::reload;
        w.deadline = clock.now() + settings.timeout;
    };
    auto handle = [&](Event& e, bool stopped) {
        Worker& w = *e.worker;
        if (e.not_started) {
            forget(w);
            if (e.not_started->for_want_of_descriptors && others_running()) {
                short_of_descriptors = true;
            } else if (std::optional<SlotCase> c = take_next()) {
                finish(c->index, failed_row(c->case_.name,
                                            "the worker " + path_text(settings.program) +
                                                " could not be started: " + e.not_started->reason));
            }
            return;
        }
        if (e.started) {
            w.started = true;
            if (stopped) w.process->end_tree();
            return;
        }
        const bool running = !w.cases.empty() && !w.unloading && w.runs != 0u;
        if (e.message) {
            const Message& m = *e.message;
            const bool answer = running && m.id == w.cases.front().first;
            if (m.kind == Message::Kind::not_fresh) {
                w.said_not_fresh = true;
                // A fork server runs the one case it is sent first with the
                // library it loaded; a reload server ends at once, its case
                // done and none of those after it begun.
                const bool fork = w.isolation == Isolation::fork;
                w.takes = fork && w.cases.empty() ? 1 : 0;
                if (!w.cases.empty()) w.runs = fork ? 1 : 0;
                w.isolation = Isolation::process;
                give_up_fresh(m.body);
            } else if (m.kind == Message::Kind::moved) {
                if (!scratch_full && callbacks.notice) {
                    callbacks.notice(output_text(m.body) + ": this case and those after it write " +
                                     kLastInputFileName + " below " +
                                     path_text(settings.fallback_scratch_root) + " instead");
                }
                scratch_full = true;
            } else if (m.kind == Message::Kind::ready) {
                w.unloading = false;
                w.deadline = clock.now() + settings.timeout;
            } else if (answer && m.kind == Message::Kind::results) {
                const std::string& name = w.cases.front().second.case_.name;
                std::optional<CalculationResults> results = results_from_body(m.body);
                answered(w, results ? row_for_results(name, *results)
                                    : failed_row(name, "the worker's answer was cut short"));
            } else if (answer && m.kind == Message::Kind::failure) {
                answered(w, failed_row(w.cases.front().second.case_.name, m.body));
            }
            return;
        }
        if (e.junk) {
            if (running) answered(w, failed_row(w.cases.front().second.case_.name, *e.junk));
            // The cases after it run again in a worker of their own.
            w.takes = 0;
            w.runs = 0;
            w.process->end_tree();
            return;
        }
        // Its end: the case it ran fails with the reason; those after it did
        // not run.
        if (running) {
            const SlotCase& c = w.cases.front().second;
            finish(c.index, stopped
                                ? stopped_row(c.case_.name, kStoppedReason)
                                : failed_row(c.case_.name, w.killed_for_time
                                                               ? timeout_reason(settings.timeout)
                                                               : end_reason(*e.end)));
            w.cases.pop_front();
        } else if (w.unloading && !stopped) {
            // Its last case has its answer: the unload after it failed.
            const platform::ProcessEnd& end = *e.end;
            std::string how = "the library's unload ";
            if (w.killed_for_time) {
                how += "did not end within the time limit of " + seconds_text(settings.timeout) +
                       " s: the worker was killed";
            } else if (end.kind == platform::ProcessEnd::Kind::signalled) {
                how += "ended the worker by " + platform::signal_text(end.value);
            } else {
                how += "ended the worker with exit status " + std::to_string(end.value);
            }
            give_up_fresh(how);
        }
        for (auto c = w.cases.rbegin(); c != w.cases.rend(); ++c) {
            again.push_front(std::move(c->second));
        }
        forget(w);
        short_of_descriptors = false;
        const bool clean = e.end->kind == platform::ProcessEnd::Kind::exited && e.end->value == 0;
        // What a worker that did not end by itself left behind ends with it,
        // once no worker is being started, which no list would hold yet.
        strays_left = strays_left || !clean;
    };

    auto end_strays = [&] {
        std::vector<platform::ProcessId> keep;
        for (const Slot& s : slots) {
            if (s.worker && !s.worker->started) return;
            if (s.worker) keep.push_back(s.worker->process->id());
        }
        for (const auto& p : ending) keep.push_back(p->process->id());
        platform::end_strays(keep);
        strays_left = false;
    };

    while (next_to_emit < count) {
        if (stopping()) break;
        for (Slot& s : slots) {
            if (!s.worker && !short_of_descriptors && cases_left()) start_worker(s);
            if (s.worker) send_cases(*s.worker);
        }
        Clock::time_point until = clock.now() + std::chrono::milliseconds(100);
        for (const Slot& s : slots) {
            if (s.worker && s.worker->timed()) until = std::min(until, s.worker->deadline);
        }
        std::deque<Event> news = events.take(clock.real(until));
        clock.waited_until(until);
        // What came is taken before any time limit is looked at.
        for (Event& e : news) handle(e, false);
        if (strays_left) end_strays();
        for (Slot& s : slots) {
            Worker* w = s.worker.get();
            if (w && w->started && w->takes == 0u && w->cases.empty() && !w->unloading) {
                ending.push_back(std::move(s.worker));
            }
        }
        const Clock::time_point now = clock.now();
        for (Slot& s : slots) {
            Worker* w = s.worker.get();
            if (w && w->timed() && !w->killed_for_time && now >= w->deadline) {
                w->killed_for_time = true;
                w->takes = 0;
                w->process->end_tree();
            }
        }
    }
    // Stopped, or done: every worker ended, what they answered before their
    // end kept, the cases they were at and those left stopped.
    for (Slot& s : slots) {
        if (s.worker && s.worker->started) s.worker->process->end_tree();
    }
    for (const auto& p : ending) p->process->end_tree();
    while (others_running()) {
        for (Event& e : events.take(Clock::now() + std::chrono::milliseconds(100))) handle(e, true);
    }
    for (SlotCase& c : again) finish(c.index, stopped_row(c.case_.name, kStoppedReason));
    while (next_to_start < count) {
        const std::size_t i = next_to_start++;
        finish(i, stopped_row(preparer.take(i).name, kStoppedReason));
    }
    platform::end_strays({});
}

}  // namespace fsf::batch
