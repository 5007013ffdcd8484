#include "batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cases_ahead.h"
#include "last_input_file.h"
#include "output_text.h"
#include "platform_text.h"

namespace fsf::batch {

namespace {

using Clock = std::chrono::steady_clock;

// The batch's own running time: a wait that ended more than a second late
// was a stop of the batch (Ctrl+Z, a suspended machine), which no time limit
// counts.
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

// What a worker's reader thread hears, its end the last.
struct Started {};
struct Junk {
    std::string text;
};
struct Event {
    Worker* worker;
    std::variant<platform::StartFailure, Started, Message, Junk, platform::ProcessEnd> what;
};

class Events {
  public:
    void push(Event e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        arrived_.notify_one();
    }
    // Every event so far, waited for until `until` (the system's clock).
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

// The cases a worker is sent ahead of the one it runs, so that it need not
// wait for the batch.
constexpr std::size_t kCasesAhead = 2;

struct Worker {
    std::unique_ptr<platform::ChildProcess> process;
    Isolation isolation = Isolation::process;
    std::optional<std::uint32_t> takes;  // cases it takes yet; none: no limit
    // Sent and not answered, in their order: the first runs.
    std::deque<std::pair<std::uint64_t, SlotCase>> cases;
    std::optional<std::size_t> runs;  // of those sent, how many it runs yet; none: all
    bool unloading = false;           // after a reload's answer, until it is ready
    Clock::time_point deadline;       // of the first case, or of the unload
    bool killed_for_time = false;
    bool started = false;  // and told its settings: it may be sent cases
    std::thread reader;

    bool timed() const { return unloading || !cases.empty(); }
    bool running() const { return !cases.empty() && !unloading && runs != 0u; }

    // On a thread of its own: started and told its settings, then what it
    // sends as it comes, until its end.
    void run(const std::filesystem::path& program, const std::string& settings, Events& events) {
        auto made = platform::ChildProcess::start(program, {kServerFlag});
        if (!made) return events.push({this, made.failure()});
        process = std::move(*made);
        // One that cannot be told has ended: its end comes as an event.
        process->send(settings);
        events.push({this, Started{}});
        std::string inbox;
        bool spoiled = false;  // after junk, nothing it sends is read
        while (process->receive(inbox)) {
            for (Taken t = take_message(inbox); !spoiled && (!t || *t); t = take_message(inbox)) {
                spoiled = !t;
                events.push(spoiled ? Event{this, Junk{reason_of(t)}} : Event{this, **t});
            }
            if (spoiled) inbox.clear();
        }
        events.push({this, process->wait()});
    }
};

std::string seconds_text(std::chrono::milliseconds time) {
    return decimal_text(static_cast<double>(time.count()) / 1000.0);
}

class BatchRun {
  public:
    BatchRun(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks)
        : count_(count),
          settings_(settings),
          callbacks_(callbacks),
          rows_(count),
          preparer_(count, callbacks.prepare, [this] { return stopping(); }),
          isolation_(settings.isolation) {
        progress_.remaining = progress_.total = count;
        if (isolation_ == Isolation::process) per_worker_ = std::max(1u, settings.cases_per_worker);
        // No more workers than cases.
        slots_.resize(std::clamp<std::size_t>(settings.jobs, 1, std::max<std::size_t>(count, 1)));
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            const std::string name = "worker-" + std::to_string(k + 1);
            slots_[k].scratch_dir = settings.scratch_root / name;
            if (!settings.fallback_scratch_root.empty()) {
                slots_[k].fallback_dir = settings.fallback_scratch_root / name;
            }
            std::error_code ec;
            std::filesystem::create_directories(slots_[k].scratch_dir, ec);
        }
    }

    void run() {
        while (next_to_emit_ < count_ && !stopping()) step();
        // Stopped, or done: every worker ended, what they answered kept, the
        // cases they were at and those left stopped.
        for (Slot& s : slots_) {
            if (s.worker && s.worker->started) s.worker->process->end_tree();
        }
        for (const auto& p : ending_) p->process->end_tree();
        while (others_running()) {
            for (Event& e : events_.take(Clock::now() + std::chrono::milliseconds(100))) {
                handle(e, true);
            }
        }
        for (SlotCase& c : again_) finish(c.index, stopped_row(c.case_.name, kStoppedReason));
        while (next_to_start_ < count_) {
            const std::size_t i = next_to_start_++;
            finish(i, stopped_row(preparer_.take(i).name, kStoppedReason));
        }
        platform::end_strays({});
    }

  private:
    struct Slot {
        std::filesystem::path scratch_dir;
        std::filesystem::path fallback_dir;  // made by the server that needs it
        std::unique_ptr<Worker> worker;
    };

    // One round: workers started and sent cases, what came handled before
    // any time limit is looked at, then the time limits.
    void step() {
        for (Slot& s : slots_) {
            if (!s.worker && !short_of_descriptors_ && cases_left()) start_worker(s);
            if (s.worker) send_cases(*s.worker);
        }
        Clock::time_point until = clock_.now() + std::chrono::milliseconds(100);
        for (const Slot& s : slots_) {
            if (s.worker && s.worker->timed()) until = std::min(until, s.worker->deadline);
        }
        std::deque<Event> news = events_.take(clock_.real(until));
        clock_.waited_until(until);
        for (Event& e : news) handle(e, false);
        if (strays_left_) end_strays();
        const Clock::time_point now = clock_.now();
        for (Slot& s : slots_) {
            Worker* w = s.worker.get();
            // One that has answered all it takes ends by itself: its slot
            // starts the next at once.
            if (w && w->started && w->takes == 0u && w->cases.empty() && !w->unloading) {
                ending_.push_back(std::move(s.worker));
            } else if (w && w->timed() && !w->killed_for_time && now >= w->deadline) {
                w->killed_for_time = true;
                w->takes = 0;
                w->process->end_tree();
            }
        }
    }

    bool stopping() const { return callbacks_.stop && callbacks_.stop->load() != 0; }
    bool cases_left() const { return !again_.empty() || next_to_start_ < count_; }

    void finish(std::size_t index, ResultRow row) {
        ++progress_.done;
        if (row.failed()) ++progress_.failed;
        --progress_.remaining;
        rows_[index] = std::move(row);
        for (; next_to_emit_ < count_ && rows_[next_to_emit_]; ++next_to_emit_) {
            callbacks_.row(*rows_[next_to_emit_]);
            rows_[next_to_emit_].reset();
        }
        if (callbacks_.progress) {
            progress_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
            callbacks_.progress(progress_);
        }
    }

    // The next case that needs a worker: one sent to a worker that ended
    // before it ran, then the next not begun; an unreadable input's row is
    // done at once. A stop leaves those not begun to become stopped rows.
    std::optional<SlotCase> take_next() {
        if (!again_.empty() && !stopping()) {
            SlotCase c = std::move(again_.front());
            again_.pop_front();
            return c;
        }
        while (next_to_start_ < count_ && !stopping()) {
            const std::size_t i = next_to_start_++;
            BatchCase bc = preparer_.take(i);
            if (callbacks_.taken) callbacks_.taken(bc);
            if (!bc.input) {
                finish(i, failed_row(bc.name, reason_of(bc.input)));
                continue;
            }
            return SlotCase{i, std::move(bc)};
        }
        return std::nullopt;
    }

    void notice(const std::string& text) const {
        if (callbacks_.notice) callbacks_.notice(text);
    }

    void give_up_fresh(const std::string& reason) {
        if (isolation_ == Isolation::process) return;
        isolation_ = Isolation::process;
        per_worker_ = 1;
        notice(reason + ": every case left runs in a process of its own");
    }

    bool others_running() const {
        return !ending_.empty() || std::any_of(slots_.begin(), slots_.end(),
                                               [](const Slot& s) { return s.worker != nullptr; });
    }

    void start_worker(Slot& s) {
        auto w = std::make_unique<Worker>();
        w->isolation = isolation_;
        w->takes = per_worker_;
        // After a server found no room in its scratch directory, the workers
        // started after it go to the fallback at once.
        ServerSettings told{isolation_, per_worker_.value_or(0),
                            settings_.library.value_or(std::filesystem::path()),
                            scratch_full_ ? s.fallback_dir : s.scratch_dir,
                            scratch_full_ ? std::filesystem::path() : s.fallback_dir};
        // More copies made ahead hide their making where cores are idle.
        const std::size_t cores = std::thread::hardware_concurrency();
        told.copies_ahead = 4 * slots_.size() <= cores ? 6 : 2 * slots_.size() <= cores ? 4 : 2;
        w->reader =
            std::thread([this, raw = w.get(),
                         m = message_bytes({Message::Kind::settings, 0, settings_body(told)})] {
                raw->run(settings_.program, m, events_);
            });
        s.worker = std::move(w);
    }

    void forget(Worker& w) {
        w.reader.join();
        for (Slot& s : slots_) {
            if (s.worker.get() == &w) s.worker.reset();
        }
        std::erase_if(ending_, [&](const std::unique_ptr<Worker>& p) { return p.get() == &w; });
    }

    // Each case a message of its own: the copies of a fork server each read one.
    void send_cases(Worker& w) {
        while (w.started && w.cases.size() <= kCasesAhead && w.takes != 0u) {
            std::optional<SlotCase> c = take_next();
            if (!c) return;
            if (!w.timed()) w.deadline = clock_.now() + settings_.timeout;
            w.process->send(
                message_bytes({Message::Kind::run, ++last_id_, case_body(*c->case_.input)}));
            w.cases.emplace_back(last_id_, std::move(*c));
            if (w.takes) --*w.takes;
        }
    }

    // The copies of a fork server may answer out of order: the next takes
    // its case as soon as a crashed one has gone, before the crash is told.
    void answered(Worker& w, std::deque<std::pair<std::uint64_t, SlotCase>>::iterator c,
                  ResultRow row) {
        finish(c->second.index, std::move(row));
        w.cases.erase(c);
        if (w.runs) --*w.runs;
        // A reload runs its next case once the library has gone.
        w.unloading = w.isolation == Isolation::reload;
        w.deadline = clock_.now() + settings_.timeout;
    }

    void handle(Event& e, bool stopped) {
        Worker& w = *e.worker;
        if (auto* failure = std::get_if<platform::StartFailure>(&e.what)) {
            forget(w);
            // Short of descriptors while others run: no slot tries again
            // before one of those has ended.
            if (failure->for_want_of_descriptors && others_running()) {
                short_of_descriptors_ = true;
            } else if (std::optional<SlotCase> c = take_next()) {
                finish(c->index,
                       failed_row(c->case_.name, "the worker " + path_text(settings_.program) +
                                                     " could not be started: " + failure->reason));
            }
        } else if (std::holds_alternative<Started>(e.what)) {
            w.started = true;
            if (stopped) w.process->end_tree();
        } else if (auto* m = std::get_if<Message>(&e.what)) {
            handle_message(w, *m);
        } else if (auto* junk = std::get_if<Junk>(&e.what)) {
            if (w.running()) {
                answered(w, w.cases.begin(),
                         failed_row(w.cases.front().second.case_.name, junk->text));
            }
            // The cases after it run again in a worker of their own.
            w.takes = 0;
            w.runs = 0;
            w.process->end_tree();
        } else {
            handle_end(w, std::get<platform::ProcessEnd>(e.what), stopped);
        }
    }

    void handle_message(Worker& w, const Message& m) {
        const auto c = std::ranges::find(w.cases, m.id, [](const auto& p) { return p.first; });
        const bool answer = w.running() && c != w.cases.end();
        const std::string* name = answer ? &c->second.case_.name : nullptr;
        if (m.kind == Message::Kind::not_fresh) {
            // A fork server runs the one case it is sent first with the
            // library it loaded; a reload server ends at once, its case done
            // and none of those after it begun.
            const bool fork = w.isolation == Isolation::fork;
            w.takes = fork && w.cases.empty() ? 1 : 0;
            if (!w.cases.empty()) w.runs = fork ? 1 : 0;
            w.isolation = Isolation::process;
            give_up_fresh(m.body);
        } else if (m.kind == Message::Kind::moved) {
            if (!scratch_full_) {
                notice(output_text(m.body) + ": this case and those after it write " +
                       kLastInputFileName + " below " + path_text(settings_.fallback_scratch_root) +
                       " instead");
            }
            scratch_full_ = true;
        } else if (m.kind == Message::Kind::ready) {
            w.unloading = false;
            w.deadline = clock_.now() + settings_.timeout;
        } else if (answer && m.kind == Message::Kind::results) {
            std::optional<CalculationResults> results = results_from_body(m.body);
            answered(w, c,
                     results ? row_for_results(*name, *results)
                             : failed_row(*name, "the worker's answer was cut short"));
        } else if (answer && m.kind == Message::Kind::failure) {
            answered(w, c, failed_row(*name, m.body));
        }
    }

    // The case it ran fails with the reason; those after it did not run.
    void handle_end(Worker& w, const platform::ProcessEnd& end, bool stopped) {
        if (w.running()) {
            const SlotCase& c = w.cases.front().second;
            finish(c.index, stopped
                                ? stopped_row(c.case_.name, kStoppedReason)
                                : failed_row(c.case_.name, w.killed_for_time
                                                               ? timeout_reason(settings_.timeout)
                                                               : end_reason(end)));
            w.cases.pop_front();
        } else if (w.unloading && !stopped) {
            // Its last case has its answer: the unload after it failed.
            std::string how = "the library's unload ";
            if (w.killed_for_time) {
                how += "did not end within the time limit of " + seconds_text(settings_.timeout) +
                       " s: the worker was killed";
            } else if (end.kind == platform::ProcessEnd::Kind::signalled) {
                how += "ended the worker by " + platform::signal_text(end.value);
            } else {
                how += "ended the worker with exit status " + std::to_string(end.value);
            }
            give_up_fresh(how);
        }
        for (auto c = w.cases.rbegin(); c != w.cases.rend(); ++c) {
            again_.push_front(std::move(c->second));
        }
        forget(w);
        short_of_descriptors_ = false;
        // What a worker that did not end by itself left ends with it, once no
        // worker is being started, which no list would hold yet.
        strays_left_ = strays_left_ || !end.clean();
    }

    void end_strays() {
        std::vector<platform::ProcessId> keep;
        for (const Slot& s : slots_) {
            if (s.worker && !s.worker->started) return;
            if (s.worker) keep.push_back(s.worker->process->id());
        }
        for (const auto& p : ending_) keep.push_back(p->process->id());
        platform::end_strays(keep);
        strays_left_ = false;
    }

    const std::size_t count_;
    const BatchSettings& settings_;
    const BatchCallbacks& callbacks_;
    const Clock::time_point started_ = Clock::now();
    RunningClock clock_;
    std::vector<Slot> slots_;
    std::vector<std::optional<ResultRow>> rows_;
    std::size_t next_to_emit_ = 0;
    Progress progress_;
    CasePreparer preparer_;
    std::size_t next_to_start_ = 0;
    std::deque<SlotCase> again_;
    Isolation isolation_;
    std::optional<std::uint32_t> per_worker_;
    // Set once a server found no room for a case's file: said once for all.
    bool scratch_full_ = false;
    Events events_;
    std::uint64_t last_id_ = 0;
    bool short_of_descriptors_ = false;
    bool strays_left_ = false;
    std::vector<std::unique_ptr<Worker>> ending_;
};

}  // namespace

std::string timeout_reason(std::chrono::milliseconds timeout) {
    return "no results within the time limit of " + seconds_text(timeout) +
           " s: the worker was killed";
}

void run_batch(std::size_t count, const BatchSettings& settings, const BatchCallbacks& callbacks) {
    BatchRun(count, settings, callbacks).run();
}

}  // namespace fsf::batch
