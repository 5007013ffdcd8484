// A copy of the test process made ahead of its work: it readies itself at
// once, runs its work only once started, and one never started never does.
#include "process_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include "platform_test_support.h"

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;
using test::write_bytes;
using namespace std::chrono_literals;

// Waits up to a few seconds for `file` to stand.
bool appears(const fs::path& file) {
    for (int i = 0; i < 300 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(file);
}

// Work that leaves `file` in `dir` as its mark and hands back `output`.
std::function<std::string()> marking(const ScratchDirectory& dir, const char* file,
                                     std::string output) {
    return [&dir, file, output] {
        write_bytes(dir / file, "w");
        return output;
    };
}

TEST(ProcessCopy, ReadiesAtOnceAndWorksOnlyOnceStarted) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    ScratchDirectory dir;
    auto made = ProcessCopy::make([&] { write_bytes(dir / "ready", "r"); },
                                  marking(dir, "worked", "the answer\n"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(made)) << std::get<std::string>(made);
    ProcessCopy& copy = std::get<ProcessCopy>(made);
    ASSERT_TRUE(appears(dir / "ready"));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(dir / "worked"));

    copy.start();
    // Taken as soon as it is whole.
    copy.take_output([](std::string_view output) { return output.ends_with("\n"); });
    auto end = copy.wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(end)) << std::get<std::string>(end);
    const CopyEnd& e = std::get<CopyEnd>(end);
    EXPECT_EQ(e.output, "the answer\n");
    EXPECT_EQ(e.end.kind, ProcessEnd::Kind::exited);
    EXPECT_EQ(e.end.value, 0);
    EXPECT_TRUE(fs::exists(dir / "worked"));
    EXPECT_NE(e.id, 0u);
}

TEST(ProcessCopy, ACopyNeverStartedEndsWithoutItsWork) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    ScratchDirectory dir;
    {
        auto made =
            ProcessCopy::make([&] { write_bytes(dir / "ready", "r"); }, marking(dir, "worked", ""));
        ASSERT_TRUE(std::holds_alternative<ProcessCopy>(made));
        ASSERT_TRUE(appears(dir / "ready"));
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(dir / "worked"));
}

TEST(ProcessCopy, TwoAliveAtOnceEachHandBackTheirOwn) {
    if (!process_copies_available()) GTEST_SKIP() << "this system makes no copy of a process";
    auto first = ProcessCopy::make([] {},
                                   [] {
                                       std::this_thread::sleep_for(200ms);
                                       return std::string("first");
                                   });
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(first));
    std::get<ProcessCopy>(first).start();
    // Made while the first works: it must hold nothing that keeps the
    // first's answer open, or the first's end would not be seen.
    auto second = ProcessCopy::make([] {}, [] { return std::string("second"); });
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(second));
    const auto started = std::chrono::steady_clock::now();
    auto first_end = std::get<ProcessCopy>(first).wait();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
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
    ScratchDirectory dir;
    auto first =
        ProcessCopy::make([] {}, [] { return std::string("first"); }, NextStart::by_this_copy);
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(first));
    auto second = ProcessCopy::make([] {}, marking(dir, "second worked", "second"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(second));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(dir / "second worked"));
    std::get<ProcessCopy>(first).start();
    EXPECT_TRUE(appears(dir / "second worked"));
    auto end = std::get<ProcessCopy>(second).wait();
    ASSERT_TRUE(std::holds_alternative<CopyEnd>(end));
    EXPECT_EQ(std::get<CopyEnd>(end).output, "second");
    // A copy made after one that starts nobody waits for its own start.
    auto third = ProcessCopy::make([] {}, marking(dir, "third worked", "third"));
    ASSERT_TRUE(std::holds_alternative<ProcessCopy>(third));
    std::this_thread::sleep_for(200ms);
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
