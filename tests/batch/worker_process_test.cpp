// The platform layer: workers started, read, reaped and killed. The workers
// here are shell scripts, so these tests are the POSIX side's; the worker of
// the batch program itself, the same on every platform, is tested in
// worker_test.cpp. A script answers on its channel, descriptor 3 (the link
// after its arguments names it); its standard output goes to the standard
// error.
#include "worker_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "batch_test_support.h"
#include "own_path.h"

namespace fsf::batch {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::eventually;
using test::kPatience;

#if !defined(_WIN32)

// Polls the worker to its end, as the batch does.
void run_to_end(WorkerProcess& w) {
    while (w.running()) {
        WorkerProcess::wait_for_any({&w}, Clock::now() + 100ms);
        w.poll(Clock::now());
    }
}

WorkerProcess shell(const std::string& script, std::chrono::milliseconds limit = kPatience) {
    return WorkerProcess("/bin/sh", {"-c", script}, Clock::now() + limit);
}

// A worker that copies itself for each case has its symbols bound at the
// start; any other is started as linked.
TEST(BatchWorkerProcess, AWorkerOfCopiesHasItsSymbolsBoundAtTheStart) {
    const char* before = std::getenv("LD_BIND_NOW");
    const std::string kept = before ? before : "";
    unsetenv("LD_BIND_NOW");
    for (Isolation isolation : {Isolation::fork, Isolation::process, Isolation::reload}) {
        WorkerProcess w("/bin/sh", {"-c", "printf '%s' \"${LD_BIND_NOW-unset}\" >&3"},
                        Clock::now() + kPatience, isolation);
        run_to_end(w);
        EXPECT_EQ(w.output(), isolation == Isolation::fork ? "1" : "unset")
            << isolation_name(isolation);
    }
    if (before) setenv("LD_BIND_NOW", kept.c_str(), 1);
}

TEST(BatchWorkerProcess, HowAWorkerEnds) {
    struct Row {
        std::string script;
        WorkerEnd::Kind kind;
        int value;
        std::string output;
    };
    const std::vector<Row> table = {
        {"printf 'one\\ntwo' >&3", WorkerEnd::Kind::exited, 0, "one\ntwo"},
        {"echo partial >&3; exit 3", WorkerEnd::Kind::exited, 3, "partial\n"},
        {"echo before >&3; kill -SEGV $$", WorkerEnd::Kind::signalled, SIGSEGV, "before\n"},
        {"kill -ABRT $$", WorkerEnd::Kind::signalled, SIGABRT, ""},
        // Standard input is the null device: nothing waits for a user.
        {"cat; echo read >&3", WorkerEnd::Kind::exited, 0, "read\n"},
        // More than a pipe holds, read while the worker writes.
        {"head -c 300000 /dev/zero >&3", WorkerEnd::Kind::exited, 0, std::string(300000, '\0')},
        // What it prints stays out of its answer.
        {"echo chatter; echo chatter >&2; echo answer >&3", WorkerEnd::Kind::exited, 0, "answer\n"},
    };
    for (const Row& r : table) {
        WorkerProcess w = shell(r.script);
        run_to_end(w);
        EXPECT_EQ(w.end().kind, r.kind) << r.script;
        EXPECT_EQ(w.end().value, r.value) << r.script;
        EXPECT_EQ(w.output(), r.output) << r.script;
    }
}

// The whole of a line that a script wrote into `file`, once it stands there.
std::string line_written(const fs::path& file) {
    std::string text;
    eventually([&] {
        text = test::file_bytes(file);
        return text.ends_with('\n');
    });
    return text;
}

TEST(BatchWorkerProcess, AWorkerPastItsDeadlineIsKilledWithWhatItStarted) {
    test::ScratchDir dir("deadline");
    const fs::path pid_file = dir / "child.pid";
    // The sleep far outlasts anything the test waits for: a worker that
    // ended by itself would show.
    WorkerProcess w = shell("sleep 600 & echo $! > " + pid_file.string() + "; wait");
    // The deadline counts once the worker has started what it starts.
    const pid_t child = std::atoi(line_written(pid_file).c_str());
    ASSERT_GT(child, 0);
    const auto started = Clock::now();
    w.set_deadline(started + 300ms);
    run_to_end(w);
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::timed_out);
    EXPECT_GE(Clock::now() - started, 300ms) << "killed before its deadline";
    EXPECT_LT(Clock::now() - started, 300s) << "the worker ended with its sleep";
    // The sleep the worker started went with it (gone, or a zombie not yet
    // collected by whoever adopted it).
    const bool gone = eventually([&] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    });
    EXPECT_TRUE(gone);
    if (!gone) kill(child, SIGKILL);  // not to outlive the test either
}

TEST(BatchWorkerProcess, AProgramThatCannotStartSaysWhy) {
    WorkerProcess w("/nonexistent/program", {}, Clock::now() + 1s);
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::not_started);
    EXPECT_NE(w.end().failure.find("/nonexistent/program"), std::string::npos) << w.end().failure;
}

TEST(BatchWorkerProcess, WorkersAtOnceAreWaitedForTogether) {
    // The last worker answers at once, the first two only once the test has
    // seen that answer: a wait that looked at one worker after another would
    // sleep to its far limit at the first.
    test::ScratchDir dir("together");
    const fs::path go = dir / "go";
    const std::string after_go = "while [ ! -e " + go.string() + " ]; do sleep 0.01; done; ";
    const auto limit = Clock::now() + kPatience;
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(std::make_unique<WorkerProcess>(
            "/bin/sh",
            std::vector<std::string>{
                "-c", (i < 2 ? after_go : "") + "echo " + std::to_string(i) + " >&3"},
            limit + kPatience));
    }
    for (;;) {
        std::vector<WorkerProcess*> running;
        for (auto& w : workers) {
            if (w->running()) running.push_back(w.get());
        }
        if (running.empty()) break;
        WorkerProcess::wait_for_any(running, limit);
        ASSERT_LT(Clock::now(), limit) << "a wait slept to its limit";
        for (WorkerProcess* w : running) w->poll(Clock::now());
        if (!workers[2]->running() && !fs::exists(go)) {
            EXPECT_TRUE(workers[0]->running() && workers[1]->running());
            test::write_file(go, "");
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(workers[i]->output(), std::to_string(i) + "\n");
}

TEST(BatchWorkerProcess, AnEndIsNoticedAtOnceAfterTheOutputClosed) {
    // Nothing more to read, only the end to wait for: the wait must not
    // sleep to its far limit.
    test::ScratchDir dir("end_after_output");
    const fs::path closed = dir / "closed", go = dir / "go";
    WorkerProcess w = shell("exec 3>&-; echo > " + closed.string() + "; while [ ! -e " +
                            go.string() + " ]; do sleep 0.01; done; exit 4");
    line_written(closed);
    // The closed output taken first, the end coming while the wait is on.
    w.poll(Clock::now());
    test::write_file(go, "");
    const auto limit = Clock::now() + kPatience;
    while (w.running()) {
        WorkerProcess::wait_for_any({&w}, limit);
        ASSERT_LT(Clock::now(), limit) << "the wait slept to its limit";
        w.poll(Clock::now());
    }
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::exited);
    EXPECT_EQ(w.end().value, 4);
}

TEST(BatchWorkerProcess, ARunningWorkerDoesNotOutliveItsObject) {
    test::ScratchDir dir("outlive");
    const fs::path pid_file = dir / "worker.pid";
    {
        WorkerProcess w = shell("echo $$ > " + pid_file.string() + "; exec sleep 600");
        line_written(pid_file);
    }
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST(BatchWorkerProcess, SignalTextsNameTheSignal) {
    EXPECT_EQ(platform::signal_text(SIGSEGV).rfind("signal 11 (", 0), 0u)
        << platform::signal_text(SIGSEGV);
}

#endif

TEST(BatchWorkerProcess, TheRunningProgramKnowsItsFile) {
    EXPECT_EQ(platform::own_executable().stem(), "batch_tests");
    EXPECT_TRUE(fs::is_regular_file(platform::own_executable()));
}

}  // namespace
}  // namespace fsf::batch
