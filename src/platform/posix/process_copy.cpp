#include "process_copy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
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
#include <vector>

#include "error_text.h"
#include "owned_handle.h"
#include "process_tree.h"
#include "socket_messages.h"

namespace {

// Fork handlers registered so far. The C library's pthread_atfork hands
// each registration to __register_atfork, which a library reaches through
// the dynamic linker: defined here, and exported by the program, it counts
// them on the way.
std::atomic<int> fork_handlers{0};

}  // namespace

#if defined(__GLIBC__)
extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(),
                                 void* owner) {
    using Register = int (*)(void (*)(), void (*)(), void (*)(), void*);
    static const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__register_atfork"));
    ++fork_handlers;
    return next ? next(prepare, parent, child, owner) : ENOMEM;
}
#endif

namespace fsf::platform {

namespace {

// The names in a directory of /proc/self, "." and ".." left out.
std::vector<std::string> names_in(const char* dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir);
    if (!d) return out;
    const std::string own = std::to_string(dirfd(d));  // the listing's own descriptor
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own) out.push_back(name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The ranges of memory mapped shared and writable: what one copy writes
// there every later copy reads.
std::vector<std::string> shared_writable_memory() {
    std::vector<std::string> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || line.size() < blank + 5) continue;
        const std::string_view permissions(line.data() + blank + 1, 4);
        if (permissions[1] == 'w' && permissions[3] == 's') out.push_back(line.substr(0, blank));
    }
    return out;
}

bool same_action(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags;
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
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        s->actions.push_back(action);
    }
    for (int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
        itimerval timer{};
        getitimer(which, &timer);
        s->timer = s->timer || timer.it_value.tv_sec != 0 || timer.it_value.tv_usec != 0;
    }
    posix::for_each_child([](pid_t, void* count) { ++*static_cast<std::size_t*>(count); },
                          &s->children);
#if defined(__linux__)
    prctl(PR_GET_CHILD_SUBREAPER, &s->subreaper);
#endif
    s->fork_handlers = fork_handlers.load();
    return s;
}

std::optional<std::string> copy_obstacle(const ProcessState& before, const ProcessState& after) {
    // A thread is not copied; a file's position, shared memory and fork
    // handlers tie the copies together; the rest changes how this process
    // makes and waits for its copies.
    if (after.threads > before.threads) return "the library started a thread while loading";
    if (!std::includes(before.files.begin(), before.files.end(), after.files.begin(),
                       after.files.end())) {
        return "the library opened a file while loading";
    }
    if (after.shared_memory != before.shared_memory) {
        return "the library mapped shared memory while loading";
    }
    if (after.fork_handlers != before.fork_handlers) {
        return "the library registered a fork handler while loading";
    }
    for (std::size_t k = 0; k < after.actions.size(); ++k) {
        if (!same_action(before.actions[k], after.actions[k])) {
            return "the library changed the handling of signal " + std::to_string(k + 1) + " (" +
                   strsignal(static_cast<int>(k + 1)) + ") while loading";
        }
    }
    if (after.timer && !before.timer) return "the library set a timer while loading";
    if (after.children > before.children) return "the library started a process while loading";
    if (after.subreaper != before.subreaper) {
        return "the library changed who reaps orphaned processes while loading";
    }
    return std::nullopt;
}

namespace {

// A start sent to a copy that has ended already does nothing.
void send_start(int fd) {
    const char byte = 's';
    while (send(fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

struct StartPipe {
    OwnedHandle wait, start;
};

std::optional<StartPipe> start_pipe() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    return StartPipe{OwnedHandle(ends[0]), OwnedHandle(ends[1])};
}

}  // namespace

bool CopyLink::send(std::string_view bytes) { return posix::send_message(link_, bytes); }

void CopyLink::start_next() { send_start(start_next_); }

struct CopyMaker::State {
    std::optional<StartPipe> next;  // the start of the copy made next
    std::vector<int> live;          // this process's ends of the live copies' links and starts
};

struct ProcessCopy::State {
    pid_t pid = -1;
    OwnedHandle link, start;
    std::vector<int>* live = nullptr;
    std::optional<ProcessEnd> end;

    ~State() {
        if (live) {
            std::erase_if(*live, [&](int fd) { return fd == link.get() || fd == start.get(); });
        }
        if (pid > 0 && !end) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

CopyMaker::CopyMaker() : state_(std::make_unique<State>()) {}
CopyMaker::~CopyMaker() = default;

ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;

std::variant<ProcessCopy, std::string> CopyMaker::make(const std::function<void()>& ready,
                                                       const std::function<void(CopyLink&)>& body) {
    State& s = *state_;
    // Its own start was made with the copy before it, which holds the other
    // end; the start of the copy after it is made now, for it to hold.
    if (!s.next) s.next = start_pipe();
    std::optional<StartPipe> following = start_pipe();
    int ends[2];
    if (!s.next || !following || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return errno_text(errno);
    }
    OwnedHandle own(ends[0]), copy_end(ends[1]);
    StartPipe start = std::move(*s.next);
    s.next = std::move(following);
    const pid_t maker = getpid();
    const pid_t pid = fork();
    if (pid < 0) return errno_text(errno);
    if (pid == 0) {
        for (int fd : s.live) close(fd);
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != maker) _exit(1);
        // What the case leaves behind comes to the copy, which ends it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
        ready();
        char byte = 0;
        ssize_t n;
        do {
            n = read(start.wait.get(), &byte, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) {
            CopyLink link(copy_end.get(), s.next->start.get());
            body(link);
        }
        _exit(0);
    }
    auto state = std::make_unique<ProcessCopy::State>();
    state->pid = pid;
    state->link = std::move(own);
    state->start = std::move(start.start);
    state->live = &s.live;
    s.live.insert(s.live.end(), {state->link.get(), state->start.get()});
    return ProcessCopy(std::move(state));
}

ProcessId ProcessCopy::id() const { return static_cast<ProcessId>(state_->pid); }

void ProcessCopy::start() { send_start(state_->start.get()); }

bool ProcessCopy::receive(std::string& into, bool block) {
    return posix::receive_message(state_->link.get(), into, block) > 0;
}

std::optional<ProcessEnd> ProcessCopy::end(bool block) {
    State& s = *state_;
    if (s.end) return s.end;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(s.pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    if (r < 0) {
        s.end = ProcessEnd{ProcessEnd::Kind::lost, 0, "the copy was lost: " + errno_text(errno)};
    } else if (WIFSIGNALED(status)) {
        s.end = ProcessEnd{ProcessEnd::Kind::signalled, WTERMSIG(status), {}};
    } else {
        s.end = ProcessEnd{ProcessEnd::Kind::exited, WEXITSTATUS(status), {}};
    }
    return s.end;
}

}  // namespace fsf::platform
