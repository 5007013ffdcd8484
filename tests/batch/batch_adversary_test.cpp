// Libraries that are wrong in ways that only a fresh mode meets: what they
// set up while loading reaches a worker that copies itself (fork) or keeps
// itself for the next case (reload), where a process per case never sees
// it. Whatever such a library does, a case's row is the one that a process
// per case gives it: a row that is never wrong. Where a fresh mode cannot
// give that, the batch says so once and runs every case left in a process
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "batch_run.h"
#include "batch_test_support.h"

namespace fsf::batch {
namespace {

using namespace fsf::batch::test;

// What the batch says, after the reason, when it gives up a fresh mode.
const std::string kFallback = ": every case left runs in a process of its own";

// How often `text` stands in `in`.
std::size_t occurrences(const std::string& in, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
    return n;
}

// Cases in `dir`/cases, one per power, each with results of its own (the
// calculation mode differs too); named so that their order is that of
// `powers`.
void write_cases(const ScratchDir& dir, const std::vector<std::string>& powers) {
    fs::create_directories(dir / "cases");
    for (std::size_t i = 0; i < powers.size(); ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        write_power_case(dir / "cases" / ("case_" + number + ".txt"), powers[i],
                         static_cast<std::int32_t>(i % 3));
    }
}

// Powers that choose no misbehaviour of the test library, each its own.
std::vector<std::string> plain_powers(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("00" + std::to_string(10 + i) + ".0");
    return out;
}

struct BatchRun {
    int status;
    std::string csv;
    std::string err;
};
BatchRun run(const ScratchDir& dir, const std::string& library,
             const std::vector<std::string>& options, const std::string& before = "") {
    std::vector<std::string> arguments = {"cases", "--library", library, "-o", "out.csv", "-q"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::error_code ec;
    fs::remove(dir / "out.csv", ec);
    ProgramRun r = run_program(arguments, dir.path(), cd(dir.path()) + before);
    return {r.status, file_bytes(dir / "out.csv"), r.err};
}

// What sets the rows of one results file apart from another's, a line for
// each row that differs (named by its input, with what it says); empty when
// nothing does. The path by which a run names its cases is left out: a run
// started elsewhere names them otherwise.
std::string differences(const std::string& csv, const std::string& expected) {
    auto rows = csv_records(csv);
    auto wanted = csv_records(expected);
    std::string out;
    if (rows.size() != wanted.size()) {
        out += std::to_string(rows.size()) + " rows for " + std::to_string(wanted.size()) + "\n";
    }
    for (std::size_t i = 0; i < std::min(rows.size(), wanted.size()); ++i) {
        auto& row = rows[i];
        auto& want = wanted[i];
        row.erase("case");
        want.erase("case");
        if (row == want) continue;
        out += row["relative"] + ":";
        if (row["status"] != want["status"]) {
            out += " " + row["status"] + " (" + row["reason"] + ")";
        } else {
            for (const auto& [name, value] : want) {
                if (row[name] != value) out += " " + name + " " + row[name] + " for " + value;
            }
        }
        out += "\n";
    }
    return out;
}
::testing::AssertionResult same_rows(const std::string& csv, const std::string& expected) {
    if (csv_records(expected).empty()) return ::testing::AssertionFailure() << "no rows expected";
    const std::string found = differences(csv, expected);
    if (found.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rows that differ:\n" << found;
}

// The rows that a process per case gives the cases of `dir` with `library`:
// every case calculated.
std::string process_rows(const ScratchDir& dir, const std::string& library,
                         const std::vector<std::string>& options = {}) {
    std::vector<std::string> all = {"--isolation", "process"};
    all.insert(all.end(), options.begin(), options.end());
    BatchRun truth = run(dir, library, all);
    EXPECT_EQ(truth.status, 0) << library << "\n" << truth.err;
    const auto rows = csv_records(truth.csv);
    EXPECT_FALSE(rows.empty()) << library << "\n" << truth.err;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("status"), "ok")
            << library << " " << row.at("case") << ": " << row.at("reason");
    }
    return truth.csv;
}

// A library that misbehaves when it is unloaded, after the case before has
// its answer and before the next one has met the library: no case is the
// worse for it. The time limit holds a case on a loaded machine, and ends a
// hung unload.
TEST(BatchAdversary, ALibraryThatMisbehavesWhenUnloadedFailsNoCase) {
    struct Unload {
        std::string what;
        std::string library;
    };
    const std::vector<Unload> table = {{"crashes", UNLOAD_CRASH_LIBRARY},
                                       {"hangs", UNLOAD_HANG_LIBRARY},
                                       {"ends the process", UNLOAD_EXIT_LIBRARY}};
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<std::string> expected;
    for (const Unload& u : table) {
        dirs.push_back(std::make_unique<ScratchDir>("adversary_unload"));
        write_cases(*dirs.back(), plain_powers(20));
        expected.push_back(process_rows(*dirs.back(), u.library));
    }
    // All at once, each in its own directory: a hung unload takes the time
    // limit, which the others need not wait for.
    std::vector<std::future<BatchRun>> runs;
    for (std::size_t i = 0; i < table.size(); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            return run(*dirs[i], table[i].library,
                       {"--isolation", "reload", "-j", "2", "--timeout", hang_timeout_option()});
        }));
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const BatchRun r = runs[i].get();
        EXPECT_EQ(r.status, 0) << "the unload " << table[i].what << "\n" << r.err;
        EXPECT_TRUE(same_rows(r.csv, expected[i])) << "the unload " << table[i].what;
        EXPECT_EQ(occurrences(r.err, kFallback), 1u)
            << "the unload " << table[i].what << ": " << r.err;
    }
}

#if !defined(_WIN32)

// Every isolation mode of this system.
std::vector<std::string> every_mode() {
    if (fresh_isolation() == Isolation::fork) return {"process", "fork", "reload"};
    return {"process", "reload"};
}

// What a library sets up for signals while it loads stays in the worker
// that copies itself for each case: a handler that reaps every child, or
// children ignored, takes the copies from the worker that waits for them;
// an alarm ends the worker once it has lived for it, which a process per
// case, ended long before, never meets.
TEST(BatchAdversary, SignalsThatALibrarySetsWhileLoadingFailNoCaseOfACopy) {
    if (fresh_isolation() != Isolation::fork) GTEST_SKIP() << "no copies of a process here";
    struct Setting {
        std::string what;
        std::string library;
        std::vector<std::string> powers;
        std::string jobs;
    };
    const std::vector<Setting> table = {
        {"a handler that reaps every child", REAPS_CHILDREN_LIBRARY, plain_powers(10), "2"},
        {"children ignored", IGNORES_CHILDREN_LIBRARY, plain_powers(10), "2"},
        // Ten cases that each sleep 300 ms in the library, one after the
        // other in one worker: longer than the library's alarm of two
        // seconds on any machine.
        {"an alarm", ALARM_LIBRARY, std::vector<std::string>(10, "0555.0"), "1"},
    };
    for (const Setting& s : table) {
        ScratchDir dir("adversary_signals");
        write_cases(dir, s.powers);
        const std::string expected = process_rows(dir, s.library, {"-j", "4"});
        const BatchRun r = run(dir, s.library, {"--isolation", "fork", "-j", s.jobs});
        EXPECT_EQ(r.status, 0) << s.what << "\n" << r.err;
        EXPECT_TRUE(same_rows(r.csv, expected)) << s.what;
        EXPECT_EQ(occurrences(r.err, kFallback), 1u) << s.what << ": " << r.err;
    }
}

// State that a copy of the worker does not get afresh: memory shared with
// every copy, or a count that the library keeps of the forks in the process
// that loaded it. Each case still meets the library as it loads.
TEST(BatchAdversary, StateThatCopiesOfTheWorkerShareIsNotCarriedToTheNextCase) {
    if (fresh_isolation() != Isolation::fork) GTEST_SKIP() << "no copies of a process here";
    const std::vector<std::pair<std::string, std::string>> table = {
        {"shared memory", SHARED_COUNTER_LIBRARY}, {"a count of forks", AT_FORK_LIBRARY}};
    for (const auto& [what, library] : table) {
        ScratchDir dir("adversary_shared");
        write_cases(dir, plain_powers(10));
        const std::string expected = process_rows(dir, library);
        // One worker for all the cases: each later copy would see the state
        // of every one before it.
        const BatchRun r = run(dir, library, {"--isolation", "fork", "-j", "1"});
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_TRUE(same_rows(r.csv, expected)) << what;
        EXPECT_EQ(occurrences(r.err, kFallback), 1u) << what << ": " << r.err;
    }
}

// A library that writes on whatever pipe or socket it finds open may write
// on the channel that carries its case's answer: the case cannot be trusted
// and fails, with the reason said.
TEST(BatchAdversary, ALibraryThatWritesOnTheAnswerChannelFailsItsCasesSayingSo) {
    for (const std::string& mode : every_mode()) {
        ScratchDir dir("adversary_junk");
        write_cases(dir, plain_powers(5));
        const BatchRun r = run(dir, JUNK_LIBRARY, {"--isolation", mode, "-j", "2"});
        EXPECT_EQ(r.status, kSomethingDiffers) << mode << "\n" << r.err;
        const auto rows = csv_records(r.csv);
        ASSERT_EQ(rows.size(), 5u) << mode << "\n" << r.err;
        for (const auto& row : rows) {
            EXPECT_EQ(row.at("status"), "failed") << mode << " " << row.at("case");
            EXPECT_NE(row.at("reason").find("the library wrote on the answer channel"),
                      std::string::npos)
                << mode << " " << row.at("case") << ": " << row.at("reason");
        }
    }
}

// A batch started in the background (start_batch), killed with what it
// started if the test ends before the batch has.
class Background {
  public:
    Background(const std::vector<std::string>& arguments, const ScratchDir& dir,
               const std::vector<std::string>& environment, bool own_group = false)
        : pid_(start_batch(arguments, dir, environment, own_group)) {}
    ~Background() {
        if (pid_ <= 0 || ended_) return;
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting for it.
    bool ended() {
        if (!ended_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }
    // Its exit status once it has ended; -1 for an end by a signal.
    int wait() {
        if (!ended_ && pid_ > 0) {
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            ended_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

  private:
    pid_t pid_;
    bool ended_ = false;
    int status_ = 0;
};

// The gate that the test library's call waits at (BATCH_TEST_GATE), opened
// for writing: the case's call has opened it for reading, and returns when
// it is closed. -1 if the batch ends first.
int gate_opened(const fs::path& gate, Background& batch) {
    int fd = -1;
    eventually([&] {
        fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 || batch.ended();
    });
    return fd;
}

// The children of a process (of each of its threads); none where it cannot
// be looked at.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (auto it = fs::directory_iterator(tasks, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::ifstream list(it->path() / "children");
        for (pid_t child; list >> child;) out.push_back(child);
    }
    return out;
}

// Whether the process runs still: a zombie has ended, only its parent has not
// yet looked.
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    if (!(stat >> number >> name >> state)) return false;
    return state != "Z";
}

// The processes noted in `pid_dir` that still run.
std::vector<pid_t> living(const fs::path& pid_dir) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pid_dir, ec)) {
        const pid_t pid = std::stoi(entry.path().filename().string());
        if (runs(pid)) out.push_back(pid);
    }
    return out;
}

// A batch stopped (a user's ^Z, a debugger) and continued later does not
// count the time it stood still against its cases: the cases that answered
// meanwhile, and the one in the library when it continues, stand. The first
// case waits in the library until the batch is stopped; the second answers
// while it is; the third waits at the same gate again, and is let go once
// the batch runs again.
TEST(BatchAdversary, ABatchStoppedLongerThanTheTimeLimitFailsNoCase) {
    struct Stopped {
        std::string mode;
        std::unique_ptr<ScratchDir> dir;
        fs::path gate;
        std::string expected;
        std::unique_ptr<Background> batch;
    };
    const std::vector<std::string> powers = {"0781.0", "0010.0", "0781.0"};
    const std::string at_the_gate = "a case with the power 0781.0";
    std::vector<Stopped> stopped;
    for (const std::string& mode : every_mode()) {
        Stopped s;
        s.mode = mode;
        s.dir = std::make_unique<ScratchDir>("adversary_stopped");
        write_cases(*s.dir, powers);
        // Without a gate the cases calculate at once.
        s.expected = process_rows(*s.dir, CRASH_LIBRARY);
        s.gate = *s.dir / "gate";
        ASSERT_EQ(mkfifo(s.gate.c_str(), 0600), 0);
        stopped.push_back(std::move(s));
    }
    // Every mode at once: the stop lasts longer than the time limit once for
    // all of them.
    for (Stopped& s : stopped) {
        s.batch = std::make_unique<Background>(
            std::vector<std::string>{(*s.dir / "cases").string(), "--library", CRASH_LIBRARY,
                                     "--isolation", s.mode, "-j", "1", "--timeout",
                                     hang_timeout_option(), "-o", (*s.dir / "out.csv").string()},
            *s.dir, std::vector<std::string>{"BATCH_TEST_GATE=" + s.gate.string()}, true);
    }
    std::chrono::steady_clock::time_point last_stop;
    for (Stopped& s : stopped) {
        const int fd = gate_opened(s.gate, *s.batch);
        ASSERT_GE(fd, 0) << s.mode << ": the first case never reached the library\n"
                         << file_bytes(*s.dir / "stderr");
        ASSERT_EQ(kill(s.batch->pid(), SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(waitpid(s.batch->pid(), &status, WUNTRACED), s.batch->pid());
        ASSERT_TRUE(WIFSTOPPED(status)) << s.mode;
        last_stop = std::chrono::steady_clock::now();
        close(fd);
    }
    // What can answer while the batch stands still has answered: a worker
    // that was sent the second case has called the library for it (and so
    // answers long before the stop ends), one that has no case left ends.
    for (Stopped& s : stopped) {
        EXPECT_TRUE(eventually([&] {
            const std::string err = file_bytes(*s.dir / "stderr");
            if (occurrences(err, at_the_gate) == 2) return true;
            if (occurrences(err, "a case with the power 0010.0") == 1) return true;
            const std::vector<pid_t> children = children_of(s.batch->pid());
            return !children.empty() && std::none_of(children.begin(), children.end(), runs);
        })) << s.mode
            << ": " << file_bytes(*s.dir / "stderr");
    }
    // The one wait for time itself: stopped for longer than the time limit.
    std::this_thread::sleep_until(last_stop + kHangTimeout + std::chrono::milliseconds(500));
    for (Stopped& s : stopped) ASSERT_EQ(kill(s.batch->pid(), SIGCONT), 0);
    for (Stopped& s : stopped) {
        // The third case at the gate, which with a process per case starts
        // only now.
        int fd = -1;
        eventually([&] {
            if (occurrences(file_bytes(*s.dir / "stderr"), at_the_gate) == 2) {
                fd = open(s.gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            }
            return fd >= 0 || s.batch->ended();
        });
        if (fd >= 0) close(fd);
        EXPECT_EQ(s.batch->wait(), 0) << s.mode << "\n" << file_bytes(*s.dir / "stderr");
        EXPECT_TRUE(same_rows(file_bytes(*s.dir / "out.csv"), s.expected)) << s.mode;
    }
}

// Processes that a library starts in a case and that leave its reach (out
// of its session, out of the tree that the process calling it reaps) end
// with their case: a worker that copies itself for case after case does not
// gather them. The last case waits in the library while the test looks.
TEST(BatchAdversary, ProcessesThatEscapeACaseOfACopyEndWithTheirCase) {
    if (fresh_isolation() != Isolation::fork) GTEST_SKIP() << "no copies of a process here";
    ScratchDir dir("adversary_escapes");
    std::vector<std::string> powers = plain_powers(5);
    powers.push_back("0781.0");
    write_cases(dir, powers);
    const std::string expected = process_rows(dir, ESCAPES_LIBRARY);
    fs::create_directories(dir / "pids");
    const fs::path gate = dir / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::vector<pid_t> left;
    {
        Background batch(
            {(dir / "cases").string(), "--library", ESCAPES_LIBRARY, "--isolation", "fork", "-j",
             "1", "--timeout", hang_timeout_option(), "-o", (dir / "out.csv").string()},
            dir, {"BATCH_TEST_GATE=" + gate.string()});
        const int fd = gate_opened(gate, batch);
        ASSERT_GE(fd, 0) << "the last case never reached the library:\n"
                         << file_bytes(dir / "stderr");
        // One started by each case before the last, which starts its own
        // after the gate.
        EXPECT_EQ(files_in(dir / "pids"), powers.size() - 1);
        EXPECT_TRUE(eventually([&] {
            left = living(dir / "pids");
            return left.empty();
        })) << left.size()
            << " processes of the cases before the last still run";
        close(fd);
        EXPECT_EQ(batch.wait(), 0) << file_bytes(dir / "stderr");
    }
    EXPECT_TRUE(same_rows(file_bytes(dir / "out.csv"), expected));
    EXPECT_EQ(files_in(dir / "pids"), powers.size());
    // The last one too, now that the batch has ended.
    eventually([&] {
        left = living(dir / "pids");
        return left.empty();
    });
    for (pid_t p : left) kill(p, SIGKILL);  // not to outlive the test either
    EXPECT_EQ(left, std::vector<pid_t>{});
}

// A crash that the call leaves behind, a little after it has returned: the
// case's answer is out before it, and stands. The crash comes at a time
// well beyond that of an answer, or as soon as a helper process that the
// call started ends, whoever ends it (a batch that ended it before the
// answer was out would have none).
TEST(BatchAdversary, ACrashAfterTheCallHasReturnedFailsNoCaseOfACopy) {
    if (fresh_isolation() != Isolation::fork) GTEST_SKIP() << "no copies of a process here";
    struct Crash {
        std::string when;
        std::string library;
        std::string before;
    };
    const std::vector<Crash> table = {
        {"100 ms after the call", LATE_CRASH_LIBRARY, "BATCH_TEST_CRASH_DELAY_US=100000 "},
        {"when the call's helper ends", CRASH_AT_HELPER_END_LIBRARY, ""}};
    ScratchDir dir("adversary_late_crash");
    write_cases(dir, plain_powers(10));
    // The libraries calculate as a library that behaves does.
    const std::string expected = process_rows(dir, CRASH_LIBRARY);
    for (const Crash& c : table) {
        for (const char* jobs : {"1", "3"}) {
            const BatchRun r = run(dir, c.library, {"--isolation", "fork", "-j", jobs}, c.before);
            EXPECT_EQ(r.status, 0) << c.when << " -j " << jobs << "\n" << r.err;
            EXPECT_TRUE(same_rows(r.csv, expected)) << c.when << " -j " << jobs;
        }
    }
}

#endif

}  // namespace
}  // namespace fsf::batch
