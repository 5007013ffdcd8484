// A worker's child process and its channel, and the copies of this process
// that a case server makes: what they send arrives, their ends are told
// apart, and whatever a library's load leaves that copies would share or
// lack is found.
#include "process_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <variant>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#endif

#include "linked_process.h"
#include "waiting.h"

namespace fsf::platform {
namespace {

#if !defined(_WIN32)

// A shell that runs `script` with the channel as fd 3.
std::unique_ptr<ChildProcess> shell(const std::string& script) {
    auto started = ChildProcess::start("/bin/sh", {"-c", script, "sh"});
    if (!started) {
        ADD_FAILURE() << started.failure().reason;
        return nullptr;
    }
    return std::move(*started);
}

// Everything the child sends until its end.
std::string all_received(ChildProcess& child) {
    std::string in;
    while (child.receive(in)) {
    }
    return in;
}

TEST(LinkedProcess, WhatEachSideSendsArrivesAndTheEndIsTold) {
    auto echo = shell("head -c 5 <&3 >&3; exit 3");
    ASSERT_TRUE(echo);
    EXPECT_NE(echo->id(), current_process_id());
    ASSERT_TRUE(echo->send("hello"));
    EXPECT_EQ(all_received(*echo), "hello");
    const ProcessEnd end = echo->wait();
    EXPECT_EQ(end.kind, ProcessEnd::Kind::exited);
    EXPECT_EQ(end.value, 3);

    // One that ends with messages unread loses none of what it sent.
    auto leaves_unread = shell("printf sent >&3");
    ASSERT_TRUE(leaves_unread);
    leaves_unread->send("never read");
    // Read only once it has ended, when the channel is reset.
    EXPECT_TRUE(fsf::test::eventually([&] {
        std::ifstream stat("/proc/" + std::to_string(leaves_unread->id()) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state == "Z";
    }));
    EXPECT_EQ(all_received(*leaves_unread), "sent");
    leaves_unread->wait();

    // Its standard input is the null device, not this process's.
    auto reads_input = shell("wc -c >&3");
    ASSERT_TRUE(reads_input);
    EXPECT_EQ(std::stoi(all_received(*reads_input)), 0);
    reads_input->wait();
}

TEST(LinkedProcess, EndingTheTreeEndsAWaitingReceiveAndWhatTheChildStarted) {
    // What the child leaves comes to this process, to be reaped here.
    adopt_orphans();
    // A process it started holds the channel open; its end is still told.
    auto child = shell("sleep 600 & echo $! >&3; wait");
    ASSERT_TRUE(child);
    std::string in;
    while (in.find('\n') == std::string::npos && child->receive(in)) {
    }
    const pid_t started = std::stoi(in);
    std::thread ender([&] { child->end_tree(); });
    EXPECT_FALSE(child->receive(in));
    ender.join();
    const ProcessEnd end = child->wait();
    EXPECT_EQ(end.kind, ProcessEnd::Kind::signalled);
    EXPECT_EQ(end.value, SIGKILL);
    EXPECT_NE(signal_text(end.value).find("signal 9"), std::string::npos);
    // In the child's group, it went with it: there is nothing left to end.
    EXPECT_EQ(waitpid(started, nullptr, 0), started);
}

TEST(LinkedProcess, AChildThatEndsWhileItsOrphanHoldsTheChannelIsSeenToEnd) {
    adopt_orphans();
    auto child = shell("(sleep 600 <&- >/dev/null 2>&1 &); printf x >&3; exit 0");
    ASSERT_TRUE(child);
    EXPECT_EQ(all_received(*child), "x");
    EXPECT_EQ(child->wait().kind, ProcessEnd::Kind::exited);
    EXPECT_EQ(end_strays({}), 1u);
}

TEST(LinkedProcess, AProgramThatCannotBeStartedSaysWhy) {
    auto started = ChildProcess::start("/nonexistent/program", {});
    ASSERT_FALSE(started);
    EXPECT_NE(started.failure().reason.find("No such file"), std::string::npos);
    EXPECT_FALSE(started.failure().for_want_of_descriptors);
}

TEST(ProcessCopy, ACopyTalksOverItsLinkAndItsEndIsTold) {
    auto link = MessageLink::pair();
    ASSERT_TRUE(link) << reason_of(link);
    // The copy answers the message it is sent with two of its own, whole.
    auto copy = copy_this_process();
    ASSERT_TRUE(copy) << reason_of(copy);
    if (*copy == 0) {
        std::string in;
        link->second.receive(in);
        link->second.send(in + " once");
        link->second.send(in + " twice");
        end_this_process_now(in == "hello" ? 7 : 1);
    }
    link->second.close();
    EXPECT_NE(*copy, current_process_id());
    ASSERT_TRUE(link->first.send("hello"));
    std::string first, second, none;
    EXPECT_TRUE(link->first.receive(first));
    EXPECT_TRUE(link->first.receive(second));
    EXPECT_EQ(first, "hello once");
    EXPECT_EQ(second, "hello twice");
    // Its end closes the link, and its status is told once it has ended.
    EXPECT_FALSE(link->first.receive(none));
    auto [ended, end] = next_child_end();
    EXPECT_EQ(ended, *copy);
    EXPECT_EQ(end.kind, ProcessEnd::Kind::exited);
    EXPECT_EQ(end.value, 7);

    // A crash is told.
    auto start = MessageLink::pair();
    ASSERT_TRUE(start);
    auto crashes = copy_this_process();
    ASSERT_TRUE(crashes);
    if (*crashes == 0) {
        std::string byte;
        if (start->second.receive(byte)) raise(SIGABRT);
        end_this_process_now(0);
    }
    EXPECT_FALSE(start->first.receive(none, false));
    start->first.send("s");
    std::tie(ended, end) = next_child_end();
    EXPECT_EQ(ended, *crashes);
    EXPECT_EQ(end.kind, ProcessEnd::Kind::signalled);
    EXPECT_EQ(end.value, SIGABRT);
    // With no child left there is nothing to wait for.
    EXPECT_EQ(next_child_end().first, 0u);
}

// One copy holds the turn at a time, and one that is killed holding it
// hands it on: otherwise every copy after a crash would wait for good.
TEST(ProcessCopy, CopiesTakeTheTurnOneAtATimeAndAKilledHolderGivesItUp) {
    auto turn = CopyTurn::make();
    auto link = MessageLink::pair();
    ASSERT_TRUE(turn && link);
    // How many copies hold the turn at once, and the most seen.
    auto* held = static_cast<std::atomic<int>*>(mmap(nullptr, 2 * sizeof(std::atomic<int>),
                                                     PROT_READ | PROT_WRITE,
                                                     MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(held, MAP_FAILED);
    new (held) std::atomic<int>(0);
    new (held + 1) std::atomic<int>(0);
    // Each copy takes the turn, holds it a while, says so, and ends as `how`
    // says.
    auto copy = [&](int how) {
        auto pid = copy_this_process();
        if (pid && *pid == 0) {
            turn->take();
            const int now = ++held[0];
            if (now > held[1]) held[1] = now;
            for (int k = 0; k < 2000; ++k) std::this_thread::yield();
            --held[0];
            link->second.send(std::to_string(how));
            if (how == 9) raise(SIGKILL);
            turn->give();
            end_this_process_now(0);
        }
        EXPECT_TRUE(pid) << reason_of(pid);
        return pid ? *pid : 0;
    };
    std::vector<ProcessId> copies;
    for (int k = 0; k < 8; ++k) copies.push_back(copy(0));
    for (std::size_t k = 0; k < copies.size(); ++k) {
        auto [ended, end] = next_child_end();
        EXPECT_EQ(std::count(copies.begin(), copies.end(), ended), 1);
        EXPECT_TRUE(end.clean());
    }
    EXPECT_EQ(held[1].load(), 1);

    const ProcessId killed = copy(9);
    auto [ended, end] = next_child_end();
    EXPECT_EQ(ended, killed);
    EXPECT_EQ(end.value, SIGKILL);
    const ProcessId after = copy(0);
    EXPECT_EQ(next_child_end().first, after);
    std::string said;
    while (link->first.receive(said, false)) {
    }
    EXPECT_EQ(said, std::string(8, '0') + "90");
    munmap(held, 2 * sizeof(std::atomic<int>));
}

// What a library may do while it loads, each done here between two looks
// and undone after, and what a copy would then carry or lack.
TEST(ProcessCopy, WhatALoadLeavesForCopiesToShareOrLackIsFound) {
    struct Change {
        std::string said;
        std::function<std::function<void()>()> make;  // returns its undoing
    };
    static int counter = 0;
    const std::vector<Change> table = {
        {"started a thread",
         [] {
             auto* stop = new std::atomic<bool>(false);
             auto* t = new std::thread([stop] {
                 while (!*stop) std::this_thread::yield();
             });
             return [stop, t] {
                 *stop = true;
                 t->join();
                 delete t;
                 delete stop;
             };
         }},
        {"opened a file",
         [] {
             std::FILE* f = std::tmpfile();
             return [f] { std::fclose(f); };
         }},
        {"mapped shared memory",
         [] {
             void* m =
                 mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
             return [m] { munmap(m, 4096); };
         }},
        {"registered a fork handler",
         [] {
             pthread_atfork(
                 nullptr, [] { ++counter; }, nullptr);
             return [] {};  // a fork handler stays
         }},
        {"changed the handling of signal 17",
         [] {
             struct sigaction ignore {
             }, old{};
             ignore.sa_handler = SIG_IGN;
             sigaction(SIGCHLD, &ignore, &old);
             return [old] { sigaction(SIGCHLD, &old, nullptr); };
         }},
        {"set a timer",
         [] {
             alarm(600);
             return [] { alarm(0); };
         }},
        {"started a process",
         [] {
             const pid_t child = fork();
             if (child == 0) {
                 pause();
                 _exit(0);
             }
             return [child] {
                 kill(child, SIGKILL);
                 waitpid(child, nullptr, 0);
             };
         }},
    };
    for (const Change& c : table) {
        const auto before = process_state();
        EXPECT_TRUE(copies_fresh(*before, *process_state())) << "nothing done";
        std::function<void()> undo = c.make();
        const auto after = process_state();
        undo();
        Outcome<> fresh = copies_fresh(*before, *after);
        ASSERT_FALSE(fresh) << c.said;
        EXPECT_NE(reason_of(fresh).find(c.said), std::string::npos) << reason_of(fresh);
    }
    // A file opened and closed again while loading leaves nothing.
    const auto before = process_state();
    std::fclose(std::tmpfile());
    EXPECT_TRUE(copies_fresh(*before, *process_state()));
}

#endif

TEST(ProcessCopy, ThreadsAreCounted) {
    const std::size_t before = threads_running();
    std::atomic<bool> stop{false};
    std::thread running([&] {
        while (!stop) std::this_thread::yield();
    });
    EXPECT_EQ(threads_running(), before + 1);
    stop = true;
    running.join();
}

}  // namespace
}  // namespace fsf::platform
