// A part of a test run in a child process of its own: one that must not hang
// the test should it block, one under a resource limit, one whose peak memory
// is measured on its own.
#pragma once

#if !defined(_WIN32)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "waiting.h"

namespace fsf::test {

struct ChildEnd {
    bool in_time = true;  // false: still running at the limit, then killed
    bool exited = false;
    int status = 0;     // the exit status, or the signal that ended the child
    long peak_kib = 0;  // the child's peak resident memory
};

// Runs `body` in a forked child and waits at most `limit` for it; the child's
// exit status is what `body` returns. A child that must merely not block for
// good is given kPatience: any shorter limit is a guess at the machine's speed.
inline ChildEnd in_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {false, false, -1, 0};
    if (pid == 0) _exit(body());
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            end.in_time = false;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    end.peak_kib = usage.ru_maxrss;
    return end;
}

// The peak resident memory of this process so far.
inline long own_peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace fsf::test

#endif
