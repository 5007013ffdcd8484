// A copy of the test process made ahead of its work: it readies itself at
// once, runs its work only once started, and one never started never does.
#include "process_copy.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>
#include <sys/syscall.h>
#endif

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "platform_test_support.h"
#include "waiting.h"

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;
using test::write_bytes;
using namespace std::chrono_literals;

bool appears(const fs::path& file) {
    return fsf::test::eventually([&] { return fs::exists(file); });
}

// A copy's readying that leaves the copy's number in `file`, whole once the
// file stands.
std::function<void()> noting_number(const fs::path& file) {
    return [file] {
        fs::path part = file;
        part += ".part";
        write_bytes(part, std::to_string(current_process_id()));
        fs::rename(part, file);
    };
}

// The number that noting_number() left, once it stands; 0 if it never does.
ProcessId noted_number(const fs::path& file) {
    if (!appears(file)) return 0;
    ProcessId pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Whether the process sits in a read of the system, or has ended. After its
// readying a copy reads nothing but its start: a copy seen there has gone as
// far as it goes unstarted, and whatever it would have done without its start
// it has done by then. No time that a test could wait says as much.
bool waits_in_a_read_or_ended(ProcessId pid) {
#if defined(__linux__)
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;  // gone
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    if (state == 'Z' || state == 'X') return true;
    // The number of the call it sits in, or "running".
    std::ifstream call(proc + "/syscall");
    long number = -1;
    return static_cast<bool>(call >> number) && number == SYS_read;
#else
    (void)pid;
    return false;
#endif
}

// Waits for the copy that noted its number in `file` to sit where an
// unstarted copy waits (or to end, as one that does not wait would).
::testing::AssertionResult waits_for_its_start(const fs::path& file) {
    const ProcessId pid = noted_number(file);
    if (pid == 0) return ::testing::AssertionFailure() << "the copy never readied itself";
    if (!fsf::test::eventually([&] { return waits_in_a_read_or_ended(pid); })) {
        return ::testing::AssertionFailure() << "the copy " << pid << " neither waits nor ends";
    }
    return ::testing::AssertionSuccess();
}

// Work that leaves `file` in `dir` as its mark, saying whether `dir`/started
// stood when it ran, and hands back `output`.
std::function<std::string()> marking(const ScratchDirectory& dir, const char* file,
                                     std::string output) {
    return [&dir, file, output] {
        write_bytes(dir / file, fs::exists(dir / "started") ? "after the start" : "before it");
        return output;
    };
}

// Where no process sits still to be looked at, the copies' waiting cannot be
// seen; a test of it there would prove nothing.
#if defined(__linux__)
#define SKIP_WITHOUT_A_VIEW_OF_WAITING()
#else
#define SKIP_WITHOUT_A_VIEW_OF_WAITING() \
    GTEST_SKIP() << "this system does not show where a process waits"
#endif

TEST(ProcessCopy, ReadiesAtOnceAndWorksOnlyOnceStarted) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    SKIP_WITHOUT_A_VIEW_OF_WAITING();
    ScratchDirectory dir;
    auto made =
        ProcessCopy::make(noting_number(dir / "ready"), marking(dir, "worked", "the answer\n"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(made)) << std::get<std::string>(made);
    ProcessCopy& copy = std::get<ProcessCopy>(made);
    ASSERT_TRUE(waits_for_its_start(dir / "ready"));
    EXPECT_FALSE(fs::exists(dir / "worked"));

    write_bytes(dir / "started", "");
    copy.start();
    // Taken as soon as it is whole.
    copy.take_output([](std::string_view output) { return output.ends_with("\n"); });
    auto end = copy.wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(end)) << std::get<std::string>(end);
    const CopyEnd& e = std::get<CopyEnd>(end);
    EXPECT_EQ(e.output, "the answer\n");
    EXPECT_EQ(e.end.kind, ProcessEnd::Kind::exited);
    EXPECT_EQ(e.end.value, 0);
    EXPECT_EQ(test::bytes_of(dir / "worked"), "after the start");
    EXPECT_NE(e.id, 0u);
}

TEST(ProcessCopy, ACopyNeverStartedEndsWithoutItsWork) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    SKIP_WITHOUT_A_VIEW_OF_WAITING();
    ScratchDirectory dir;
    ProcessId number = 0;
    {
        auto made = ProcessCopy::make(noting_number(dir / "ready"), marking(dir, "worked", ""));
        ASSERT_TRUE(std::holds_alternative<ProcessCopy>(made));
        ASSERT_TRUE(waits_for_its_start(dir / "ready"));
        number = noted_number(dir / "ready");
    }
    // Dropped, the copy is gone: nothing of it can come any more.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(number)));
    EXPECT_FALSE(fs::exists(dir / "worked"));
}

TEST(ProcessCopy, TwoAliveAtOnceEachHandBackTheirOwn) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    SKIP_WITHOUT_A_VIEW_OF_WAITING();
    ScratchDirectory dir;
    // The first works until the second has been made and has readied itself.
    auto first = ProcessCopy::make([] {},
                                   [&dir] {
                                       appears(dir / "second made");
                                       return std::string("first");
                                   });
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(first));
    std::get<ProcessCopy>(first).start();
    // Made while the first works: it must hold nothing that keeps the
    // first's answer open, or the first's end would not be seen while the
    // second lives.
    auto second = ProcessCopy::make(noting_number(dir / "second ready"),
                                    [] { return std::string("second"); });
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(second));
    const ProcessId second_number = noted_number(dir / "second ready");
    ASSERT_NE(second_number, 0u);
    write_bytes(dir / "second made", "");
    // Should the first's end wait for the second's, the second is ended in
    // the end, so that the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable waited;
    bool first_seen = false, second_ended_for_it = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!waited.wait_for(lock, fsf::test::kPatience, [&] { return first_seen; })) {
            second_ended_for_it = true;
#if defined(__linux__)
            kill(static_cast<pid_t>(second_number), SIGKILL);
#endif
        }
    });
    auto first_end = std::get<ProcessCopy>(first).wait();
    {
        std::lock_guard<std::mutex> lock(mutex);
        first_seen = true;
    }
    waited.notify_all();
    rescue.join();
    EXPECT_FALSE(second_ended_for_it) << "the first's end was seen only once the second ended";
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(first_end));
    EXPECT_EQ(std::get<CopyEnd>(first_end).output, "first");
    std::get<ProcessCopy>(second).start();
    auto second_end = std::get<ProcessCopy>(second).wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(second_end));
    EXPECT_EQ(std::get<CopyEnd>(second_end).output, "second");
}

// Copies made to run one after the other: the first, once its output is
// out, starts the second with no word from this process.
TEST(ProcessCopy, ACopyStartsTheNextOneWhenItsOutputIsOut) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    SKIP_WITHOUT_A_VIEW_OF_WAITING();
    ScratchDirectory dir;
    auto first =
        ProcessCopy::make([] {}, [] { return std::string("first"); }, NextStart::by_this_copy);
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(first));
    auto second = ProcessCopy::make(noting_number(dir / "second ready"),
                                    marking(dir, "second worked", "second"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(second));
    ASSERT_TRUE(waits_for_its_start(dir / "second ready"));
    EXPECT_FALSE(fs::exists(dir / "second worked"));
    std::get<ProcessCopy>(first).start();
    EXPECT_TRUE(appears(dir / "second worked"));
    auto end = std::get<ProcessCopy>(second).wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(end));
    EXPECT_EQ(std::get<CopyEnd>(end).output, "second");
    // A copy made after one that starts nobody waits for its own start.
    auto third = ProcessCopy::make(noting_number(dir / "third ready"),
                                   marking(dir, "third worked", "third"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(third));
    ASSERT_TRUE(waits_for_its_start(dir / "third ready"));
    EXPECT_FALSE(fs::exists(dir / "third worked"));
    EXPECT_TRUE(std::holds_alternative<CopyEnd>(std::get<ProcessCopy>(first).wait()));
}

TEST(ProcessCopy, ACrashInTheWorkIsTheCopysEnd) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    auto made = ProcessCopy::make([] {},
                                  [] {
                                      // An abort, which the sanitizers leave to the system as they
                                      // do not a fault of memory.
                                      std::raise(SIGABRT);
                                      return std::string("never");
                                  });
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(made));
    std::get<ProcessCopy>(made).start();
    auto end = std::get<ProcessCopy>(made).wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(end));
    EXPECT_EQ(std::get<CopyEnd>(end).end.kind, ProcessEnd::Kind::signalled);
    EXPECT_EQ(std::get<CopyEnd>(end).end.value, SIGABRT);
    EXPECT_EQ(std::get<CopyEnd>(end).output, "");
}

}  // namespace
}  // namespace fsf::platform
