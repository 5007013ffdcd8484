#include "process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fsf::platform::posix {

namespace {

#if defined(__linux__)

// The numbers in a /proc/.../children list, read in pieces; a number cut
// between two pieces is carried over.
void visit_listed(int fd, void (*visit)(pid_t, void*), void* context) {
    char buffer[512];
    pid_t pid = 0;
    bool digits = false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char ch = buffer[i];
            if (ch >= '0' && ch <= '9') {
                pid = pid * 10 + (ch - '0');
                digits = true;
            } else if (digits) {
                visit(pid, context);
                pid = 0;
                digits = false;
            }
        }
    }
    if (digits) visit(pid, context);
}

// The start of a directory entry as getdents64 gives it; the name follows
// `type`. (readdir would allocate, which a signal handler must not.)
struct EntryHead {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
};
constexpr std::size_t kNameAt = offsetof(EntryHead, type) + 1;

#endif

}  // namespace

bool for_each_child(void (*visit)(pid_t, void*), void* context, pid_t of) {
#if defined(__linux__)
    if (of > 0) {
        // Its main thread's list alone, "/proc/<of>/task/<of>/children", the
        // digits written here: no allocation.
        char digits[24], list[96] = "/proc/";
        std::size_t n = 0, at = 6;
        for (pid_t v = of; v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        for (int twice = 0; twice < 2; ++twice) {
            for (std::size_t k = n; k > 0;) list[at++] = digits[--k];
            const char* part = twice == 0 ? "/task/" : "/children";
            std::memcpy(list + at, part, std::strlen(part) + 1);
            at += std::strlen(part);
        }
        const int fd = open(list, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        visit_listed(fd, visit, context);
        close(fd);
        return true;
    }
    const char* dir = "/proc/self/task";
    const int tasks = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return false;
    alignas(8) char entries[2048];
    for (;;) {
        const long n = syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            EntryHead head;
            std::memcpy(&head, entries + at, sizeof head);
            const char* name = entries + at + kNameAt;
            at += head.length;
            if (name[0] < '0' || name[0] > '9') continue;
            // "<thread>/children", relative to the directory of the threads.
            char list[64];
            std::size_t length = 0;
            while (name[length] && length < 40) {
                list[length] = name[length];
                ++length;
            }
            std::memcpy(list + length, "/children", sizeof "/children");
            const int fd = openat(tasks, list, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            visit_listed(fd, visit, context);
            close(fd);
        }
    }
    close(tasks);
    return true;
#else
    (void)visit;
    (void)context;
    (void)of;
    return false;
#endif
}

void end_all_descendants() {
    // The killed children, kept to be reaped; a larger round is finished in
    // the next one.
    struct Killed {
        pid_t pids[256];
        std::size_t count;
    };
    for (;;) {
        pid_t r;
        do {
            r = waitpid(-1, nullptr, WNOHANG);
        } while (r > 0 || (r < 0 && errno == EINTR));
        if (r < 0) return;  // no child at all: what nearly every case finds
        Killed killed{};
        const bool listed = for_each_child(
            [](pid_t child, void* context) {
                auto& k = *static_cast<Killed*>(context);
                kill(child, SIGKILL);
                if (k.count < sizeof k.pids / sizeof k.pids[0]) k.pids[k.count++] = child;
            },
            &killed);
        // Unseen where there is no such list: the parent ends the process
        // group afterwards.
        if (!listed || killed.count == 0) return;
        for (std::size_t i = 0; i < killed.count; ++i) {
            while (waitpid(killed.pids[i], nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace fsf::platform::posix
