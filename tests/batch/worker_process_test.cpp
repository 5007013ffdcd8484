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

#if !defined(_WIN32)

// Polls the worker to its end, as the batch does.
void run_to_end(WorkerProcess& w) {
    while (w.running()) {
        WorkerProcess::wait_for_any({&w}, Clock::now() + 100ms);
        w.poll(Clock::now());
    }
}

WorkerProcess shell(const std::string& script, std::chrono::milliseconds limit = 10s) {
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
                        Clock::now() + 10s, isolation);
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

TEST(BatchWorkerProcess, AWorkerPastItsDeadlineIsKilledWithWhatItStarted) {
    test::ScratchDir dir("deadline");
    const fs::path pid_file = dir / "child.pid";
    auto started = Clock::now();
    WorkerProcess w = shell("sleep 30 & echo $! > " + pid_file.string() + "; wait", 300ms);
    run_to_end(w);
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::timed_out);
    EXPECT_LT(Clock::now() - started, 3s);
    // The sleep the worker started went with it (gone, or a zombie not yet
    // collected by whoever adopted it).
    pid_t child = 0;
    std::ifstream(pid_file) >> child;
    ASSERT_GT(child, 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST(BatchWorkerProcess, AProgramThatCannotStartSaysWhy) {
    WorkerProcess w("/nonexistent/program", {}, Clock::now() + 1s);
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::not_started);
    EXPECT_NE(w.end().failure.find("/nonexistent/program"), std::string::npos) << w.end().failure;
}

TEST(BatchWorkerProcess, WorkersAtOnceAreWaitedForTogether) {
    // Three workers of 500 ms each end together, not one after another
    // (which would take 1.5 s).
    auto started = Clock::now();
    std::vector<std::unique_ptr<WorkerProcess>> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(std::make_unique<WorkerProcess>(
            "/bin/sh",
            std::vector<std::string>{"-c", "sleep 0.5; echo " + std::to_string(i) + " >&3"},
            Clock::now() + 5s));
    }
    for (;;) {
        std::vector<WorkerProcess*> running;
        for (auto& w : workers) {
            if (w->running()) running.push_back(w.get());
        }
        if (running.empty()) break;
        WorkerProcess::wait_for_any(running, Clock::now() + 1s);
        for (WorkerProcess* w : running) w->poll(Clock::now());
    }
    EXPECT_LT(Clock::now() - started, 1200ms);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(workers[i]->output(), std::to_string(i) + "\n");
}

TEST(BatchWorkerProcess, AnEndIsNoticedAtOnceAfterTheOutputClosed) {
    // Nothing more to read, only the end to wait for: the wait must not
    // sleep to its far limit.
    WorkerProcess w = shell("exec 3>&-; sleep 0.2; exit 4");
    auto started = Clock::now();
    while (w.running()) {
        WorkerProcess::wait_for_any({&w}, Clock::now() + 30s);
        w.poll(Clock::now());
    }
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_EQ(w.end().kind, WorkerEnd::Kind::exited);
    EXPECT_EQ(w.end().value, 4);
}

TEST(BatchWorkerProcess, ARunningWorkerDoesNotOutliveItsObject) {
    test::ScratchDir dir("outlive");
    const fs::path pid_file = dir / "worker.pid";
    {
        WorkerProcess w = shell("echo $$ > " + pid_file.string() + "; exec sleep 30");
        while (!fs::exists(pid_file) || fs::file_size(pid_file) == 0) {
            std::this_thread::sleep_for(5ms);
        }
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
