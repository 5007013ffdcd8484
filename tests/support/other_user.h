// A step of a test run as a user other than root. Root passes every
// permission check, so where the tests run as root the step that meets the
// permissions runs in a child process that has given root up.
#pragma once

#if !defined(_WIN32)

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace fsf::test {

// The user without rights that a child becomes where the tests run as root.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child that has given root up (or in this process where
// it is no root) and gives its exit status; 100 and above tell that the
// body could not run as intended.
inline int as_other_user(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 100;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(101);
        if (geteuid() == 0) _exit(102);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 103;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 104;
}

}  // namespace fsf::test

#endif
