#include "process_copy.h"

#include <dirent.h>
#include <dlfcn.h>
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
    const std::string own = std::to_string(dirfd(d));
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own) out.push_back(name);
    }
    closedir(d);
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
        sigaction(signal_number, nullptr, &s->actions.emplace_back());
    }
    for (int which : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
        itimerval timer{};
        getitimer(which, &timer);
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
    if (!std::includes(before.files.begin(), before.files.end(), after.files.begin(),
                       after.files.end())) {
        return obstacle("opened a file");
    }
    if (after.shared_memory != before.shared_memory) return obstacle("mapped shared memory");
    if (after.fork_handlers != before.fork_handlers) return obstacle("registered a fork handler");
    for (std::size_t k = 0; k < after.actions.size(); ++k) {
        const struct sigaction &a = before.actions[k], &b = after.actions[k];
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

namespace {

// A start sent to a copy that has ended does nothing.
void send_start(int fd) {
    const char byte = 's';
    while (send(fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// A copy waits on `wait` for the byte that one of the holders of `start`
// sends.
struct StartPipe {
    OwnedHandle wait, start;
};

bool make_pipe(StartPipe& pipe, int type) {
    int ends[2];
    if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends) != 0) return false;
    pipe = {OwnedHandle(ends[0]), OwnedHandle(ends[1])};
    return true;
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
        std::erase_if(*live, [&](int fd) { return fd == link.get() || fd == start.get(); });
        if (end) return;
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

CopyMaker::CopyMaker() : state_(std::make_unique<State>()) {}
CopyMaker::~CopyMaker() = default;

ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;

Outcome<ProcessCopy> CopyMaker::make(const std::function<void()>& ready,
                                     const std::function<void(CopyLink&)>& body) {
    State& s = *state_;
    // Its own start was made with the copy before it, which holds the other
    // end; the start of the one after it is made now, for it to hold.
    StartPipe following, link;
    if (!s.next && !make_pipe(s.next.emplace(), SOCK_STREAM)) s.next.reset();
    if (!s.next || !make_pipe(following, SOCK_STREAM) || !make_pipe(link, SOCK_SEQPACKET)) {
        return Failure{errno_text(errno)};
    }
    StartPipe start = std::exchange(*s.next, std::move(following));
    const pid_t maker = getpid();
    const pid_t pid = fork();
    if (pid < 0) return Failure{errno_text(errno)};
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
        while ((n = read(start.wait.get(), &byte, 1)) < 0 && errno == EINTR) {
        }
        if (n == 1) {
            CopyLink copy_link(link.start.get(), s.next->start.get());
            body(copy_link);
        }
        _exit(0);
    }
    auto state = std::make_unique<ProcessCopy::State>();
    state->pid = pid;
    state->link = std::move(link.wait);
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
    while ((r = waitpid(s.pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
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
