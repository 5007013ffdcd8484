/*
 * Forks copies of this process and tells whether a library loaded into it allows that. A
 * ProcessState is taken before and after the loading; copies_fresh() compares the two and names
 * the first difference that stands in the way. A copy is then made by copy_this_process() and its
 * end collected by next_child_end(), while MessageLink carries whole messages and CopyTurn lets
 * one copy at a time go on. Links and turns have to exist before the fork, since a copy gets them
 * by inheriting them.
 */
#include "process_copy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "error_text.h"
#include "owned_handle.h"
#include "socket_messages.h"

namespace {

// Fork handlers registered so far. pthread_atfork hands each registration to
// __register_atfork, which a library reaches through the dynamic linker:
// defined here, and exported by the program, it counts them on the way.
std::atomic<int> fork_handlers{0};

}  // namespace

#if defined(__GLIBC__)
extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(),
                                 void* owner) {
    using Register = int (*)(void (*)(), void (*)(), void (*)(), void*);
    // RTLD_NEXT finds the definition after this one in the search order, the C library's, so the
    // handler is still registered; a call by name would come back here. Without one, the caller
    // gets an error number, as pthread_atfork reports failure.
    static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__register_atfork"));
    ++fork_handlers;
    return next ? next(prepare, parent, child, owner) : ENOMEM;
}
#endif

namespace fsf::platform {

namespace {

// The names in a directory of /proc/self, sorted, without the listing's own.
std::vector<std::string> names_in(const char* dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir);
    if (!d) return out;
    // Listing /proc/self/fd opens a descriptor that shows up in the list. Left in, its number
    // could differ between two snapshots and pass for a file the library opened.
    const std::string own = std::to_string(dirfd(d));
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own) out.push_back(name);
    }
    closedir(d);
    // std::includes in copies_fresh() needs both lists in the same order. Text order will do,
    // although it puts "10" before "2".
    std::sort(out.begin(), out.end());
    return out;
}

// Memory mapped shared and writable: what one copy writes there the next
// reads.
std::vector<std::string> shared_writable_memory() {
    std::vector<std::string> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t blank = line.find(' ');
        // A line reads "7f10-7f20 rw-s ...": the four permission letters start one past the blank,
        // so 'w' is at +2 and the sharing letter at +4. The size check keeps both within the line.
        if (blank != std::string::npos && line.size() >= blank + 5 && line[blank + 2] == 'w' &&
            line[blank + 4] == 's') {
            out.push_back(line.substr(0, blank));
        }
    }
    return out;
}

}  // namespace

struct ProcessState {
    std::size_t threads = 0;
    std::vector<std::string> files;
    std::vector<std::string> shared_memory;
    std::vector<struct sigaction> actions;  // of the signals from 1
    bool timer = false;
    std::size_t children = 0;
    int subreaper = 0;
    int fork_handlers = 0;
};

bool process_copies_available() { return true; }

std::size_t threads_running() { return names_in("/proc/self/task").size(); }

std::shared_ptr<const ProcessState> process_state() {
    auto s = std::make_shared<ProcessState>();
    s->threads = threads_running();
    s->files = names_in("/proc/self/fd");
    s->shared_memory = shared_writable_memory();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        // A null new action only reads the present one. A signal number the system refuses leaves
        // its entry zeroed but in place, so index k stands for signal k + 1 in every snapshot.
        sigaction(signal_number, nullptr, &s->actions.emplace_back());
    }
    for (int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
        itimerval timer{};
        getitimer(which, &timer);
        // A timer that is not running has zero time left, in seconds and microseconds alike.
        s->timer = s->timer || timer.it_value.tv_sec != 0 || timer.it_value.tv_usec != 0;
    }
    s->children = children().size();
#if defined(__linux__)
    prctl(PR_GET_CHILD_SUBREAPER, &s->subreaper);
#endif
    s->fork_handlers = fork_handlers.load();
    return s;
}

Outcome<> copies_fresh(const ProcessState& before, const ProcessState& after) {
    // A thread is not copied; a file's position, shared memory and fork
    // handlers tie the copies together; the rest changes how copies are made
    // and waited for.
    auto obstacle = [](const std::string& what) {
        return Failure{"the library " + what + " while loading"};
    };
    if (after.threads > before.threads) return obstacle("started a thread");
    // Everything open afterwards must have been open before: {0, 1, 2} then {0, 1, 2, 5} is an
    // obstacle, while {0, 1} passes, since closing a file ties nothing together.
    if (!std::includes(before.files.begin(), before.files.end(), after.files.begin(),
                       after.files.end())) {
        return obstacle("opened a file");
    }
    if (after.shared_memory != before.shared_memory) return obstacle("mapped shared memory");
    if (after.fork_handlers != before.fork_handlers) return obstacle("registered a fork handler");
    for (std::size_t k = 0; k < after.actions.size(); ++k) {
        const struct sigaction &a = before.actions[k], &b = after.actions[k];
        // Index 10 is signal 11, for example. The signal mask is not compared.
        if (a.sa_handler != b.sa_handler || a.sa_flags != b.sa_flags) {
            const int n = static_cast<int>(k + 1);
            return obstacle("changed the handling of signal " + std::to_string(n) + " (" +
                            strsignal(n) + ")");
        }
    }
    if (after.timer && !before.timer) return obstacle("set a timer");
    if (after.children > before.children) return obstacle("started a process");
    if (after.subreaper != before.subreaper) {
        return obstacle("changed who reaps orphaned processes");
    }
    return {};
}

Outcome<std::pair<MessageLink, MessageLink>> MessageLink::pair() {
    int ends[2];
    // Close-on-exec keeps both ends out of programs started later; a fork still inherits them.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return Failure{errno_text(errno)};
    }
    return std::pair{MessageLink(OwnedHandle(ends[0])), MessageLink(OwnedHandle(ends[1]))};
}

bool MessageLink::send(std::string_view bytes) { return posix::send_message(end_.get(), bytes); }

// False means an error, a far end that has closed or, without `block`, no message waiting.
bool MessageLink::receive(std::string& into, bool block) {
    return posix::receive_message(end_.get(), into, block) > 0;
}

// Returns in both processes: the maker gets the copy's number, the copy gets 0. Both count as
// success, so the caller tells them apart by the value.
Outcome<ProcessId> copy_this_process() {
    const pid_t maker = getpid();
    const pid_t pid = fork();
    if (pid < 0) return Failure{errno_text(errno)};
#if defined(__linux__)
    if (pid == 0) {
        // A fork inherits neither the parent-death signal nor the subreaper role, so each copy
        // sets its own. A maker that ended before the signal was set sends none; the changed
        // parent number shows it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != maker) _exit(1);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
#endif
    return static_cast<ProcessId>(pid);
}

// Blocks until some child ends, whichever is first, and reaps it. With no child left the number is
// 0 and the kind `lost`.
std::pair<ProcessId, ProcessEnd> next_child_end() {
    int status = 0;
    pid_t r;
    while ((r = waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) return {0, {ProcessEnd::Kind::lost, 0, "no child: " + errno_text(errno)}};
    const auto child = static_cast<ProcessId>(r);
    if (WIFSIGNALED(status)) return {child, {ProcessEnd::Kind::signalled, WTERMSIG(status), {}}};
    return {child, {ProcessEnd::Kind::exited, WEXITSTATUS(status), {}}};
}

// A robust mutex in memory that every copy shares: the system hands the turn
// of a copy that ended holding it to the next that asks.
Outcome<CopyTurn> CopyTurn::make() {
    // Shared and anonymous, so a fork keeps the same memory instead of a private duplicate; a turn
    // made after the fork would be unknown to the other copies.
    void* shared = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return Failure{errno_text(errno)};
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int rc = pthread_mutex_init(static_cast<pthread_mutex_t*>(shared), &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (rc != 0) return Failure{errno_text(rc)};
    return CopyTurn(shared);
}

void CopyTurn::take() {
    auto* mutex = static_cast<pthread_mutex_t*>(shared_);
    // EOWNERDEAD still grants the lock. Unless the mutex is marked consistent before it is
    // unlocked, every later lock fails.
    if (pthread_mutex_lock(mutex) == EOWNERDEAD) pthread_mutex_consistent(mutex);
}

// To be called by the thread that took the turn; a robust mutex refuses to be unlocked by another.
void CopyTurn::give() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(shared_)); }

}  // namespace fsf::platform
