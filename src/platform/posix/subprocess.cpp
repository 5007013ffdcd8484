#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "error_text.h"
#include "owned_handle.h"
#include "process_tree.h"

extern char** environ;

namespace fsf::platform {

namespace {

// A child writes a few hundred bytes; anything beyond this is a runaway
// and is dropped rather than held in memory.
constexpr std::size_t kAnswerLimit = 1 << 20;

// The number of the channel in the child: the first after the standard
// streams, which the child keeps for what it prints.
constexpr int kChannel = 3;

// The end of a child, made something to wait for: the handler of SIGCHLD
// writes a byte into this pipe, and the wait for children watches its other
// end beside their channels. A child is thus reaped the moment it ends, not
// at the next look.
int child_ended[2] = {-1, -1};
struct sigaction earlier_child_action {};

extern "C" void on_child_ended(int signal_number) {
    const int saved = errno;
    if (child_ended[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(child_ended[1], &byte, 1);
    }
    // Whoever watched SIGCHLD before still hears of it.
    if (!(earlier_child_action.sa_flags & SA_SIGINFO) &&
        earlier_child_action.sa_handler != SIG_DFL && earlier_child_action.sa_handler != SIG_IGN) {
        earlier_child_action.sa_handler(signal_number);
    }
    errno = saved;
}

// Once per process, before the first child starts; false when the pipe
// cannot be had (the wait then looks again every few milliseconds).
bool watch_child_ends() {
    static const bool watching = [] {
        if (pipe(child_ended) != 0) return false;
        for (int fd : child_ended) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        struct sigaction action {};
        action.sa_handler = on_child_ended;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        return sigaction(SIGCHLD, &action, &earlier_child_action) == 0;
    }();
    return watching;
}

void forget_child_ends() {
    char buffer[64];
    while (read(child_ended[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

struct ChildProcess::State {
    ProcessEnd end;
    std::string answer;
    pid_t pid = -1;
    OwnedHandle channel;
    // Readable once the child has ended (a Linux process descriptor), so
    // that a wait tells which child ended; none where there is none.
    OwnedHandle end_descriptor;

    void fail(int error) {
        end.kind = ProcessEnd::Kind::not_started;
        end.failure = errno_text(error);
        end.for_want_of_descriptors = error == EMFILE || error == ENFILE;
    }
    void drain();
    void reap(bool block);
};

ProcessId current_process_id() { return static_cast<ProcessId>(getpid()); }

std::string signal_text(int signal_number) {
    std::string out = "signal " + std::to_string(signal_number);
    if (const char* name = strsignal(signal_number)) out += std::string(" (") + name + ")";
    return out;
}

unsigned ChildProcess::descriptors_held() {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return 2;
#else
    return 1;
#endif
}

std::size_t ChildProcess::argument_room() {
    const long system = sysconf(_SC_ARG_MAX);
    const std::size_t room = system > 0 ? static_cast<std::size_t>(system) / 4 : 32768;
    return std::min<std::size_t>(room, 1 << 20);
}

void adopt_orphans() {
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, std::string_view link_option,
                           SymbolBinding binding)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    watch_child_ends();
    // Close-on-exec, so that no other child holds this pipe open; children
    // are started from one thread, so nothing starts a process between the
    // two calls.
    int fds[2];
    if (pipe(fds) != 0) {
        s.fail(errno);
        return;
    }
    OwnedHandle read_end(fds[0]), write_end(fds[1]);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // Moved off the child's number, where a copy onto itself would keep its
    // close-on-exec on some systems.
    if (write_end.get() == kChannel) {
        const int moved = fcntl(kChannel, F_DUPFD_CLOEXEC, kChannel + 1);
        if (moved < 0) {
            s.fail(errno);
            return;
        }
        write_end.reset(moved);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The null device opened once for all children: the started process
    // only takes a copy of it, with nothing to look up.
    static const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, null_input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // What the child (a library in it) prints goes to the standard error;
    // its answer goes on the channel alone.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), kChannel);

    // Its own process group, so that an end of its tree reaches whatever it
    // may have started too; default signal handling and nothing blocked,
    // whatever this process has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal :
         {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::string program_text = program.string();
    std::vector<std::string> copies(arguments);
    copies.emplace_back(link_option);
    copies.push_back(std::to_string(kChannel) + "," + std::to_string(getpid()));
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    // This process's environment, with the loader told to bind at the start
    // where asked.
    static char bind_now[] = "LD_BIND_NOW=1";
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) {
        if (binding == SymbolBinding::at_start && std::strncmp(*e, "LD_BIND_NOW=", 12) == 0) {
            continue;
        }
        environment.push_back(*e);
    }
    if (binding == SymbolBinding::at_start) environment.push_back(bind_now);
    environment.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(),
                               environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    write_end.reset();
    if (rc != 0) {
        s.fail(rc);
        return;
    }
    s.pid = pid;
    s.channel = std::move(read_end);
    fcntl(s.channel.get(), F_SETFL, fcntl(s.channel.get(), F_GETFL) | O_NONBLOCK);
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Without it (an old kernel, no descriptor left) the end is heard of
    // through SIGCHLD.
    s.end_descriptor.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#endif
}

ChildProcess::~ChildProcess() {
    if (running()) end_tree();
}

bool ChildProcess::running() const { return state_->end.kind == ProcessEnd::Kind::running; }
const ProcessEnd& ChildProcess::end() const { return state_->end; }
ProcessId ChildProcess::id() const { return state_->pid > 0 ? state_->pid : 0; }
const std::string& ChildProcess::answer() const { return state_->answer; }

void ChildProcess::State::drain() {
    char buffer[4096];
    while (channel) {
        const ssize_t n = read(channel.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (answer.size() < kAnswerLimit) answer.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        channel.reset();  // the end of the channel, or a pipe that cannot be read
    }
}

void ChildProcess::State::reap(bool block) {
    auto lost = [this] {
        end.kind = ProcessEnd::Kind::not_started;
        end.failure = "the process was lost: " + errno_text(errno);
        channel.reset();
        end_descriptor.reset();
    };
    if (!block) {
        // Looked at without reaping: while the ended child is not reaped its
        // number still names its process group, which is ended first.
        siginfo_t info{};
        int w;
        do {
            w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (w < 0 && errno == EINTR);
        if (w == 0 && info.si_pid == 0) return;  // still running
        if (w < 0) return lost();
    }
    kill(-pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return lost();
    drain();
    channel.reset();
    // Of no use once reaped: given back at once, for the next child.
    end_descriptor.reset();
    if (WIFSIGNALED(status)) {
        end.kind = ProcessEnd::Kind::signalled;
        end.value = WTERMSIG(status);
    } else {
        end.kind = ProcessEnd::Kind::exited;
        end.value = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

void ChildProcess::poll() {
    if (!running()) return;
    state_->drain();
    state_->reap(false);
}

void ChildProcess::end_tree() {
    if (!running()) return;
    kill(-state_->pid, SIGKILL);
    kill(state_->pid, SIGKILL);
    state_->reap(true);
}

std::vector<ChildProcess*> ChildProcess::wait_for_any(const std::vector<ChildProcess*>& children,
                                                      std::chrono::steady_clock::time_point until) {
    using Clock = std::chrono::steady_clock;
    const bool watching = watch_child_ends();
    std::vector<pollfd> fds;
    std::vector<ChildProcess*> owner;  // of each descriptor after the first
    fds.push_back(pollfd{watching ? child_ended[0] : -1, POLLIN, 0});
    owner.push_back(nullptr);
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    for (ChildProcess* c : children) {
        if (!c->running()) continue;
        const State& s = *c->state_;
        for (const OwnedHandle* h : {&s.channel, &s.end_descriptor}) {
            if (!*h) continue;
            fds.push_back(pollfd{h->get(), POLLIN, 0});
            owner.push_back(c);
        }
        if (!s.channel && !s.end_descriptor && !watching) {
            // Channel closed, process not yet reaped: it is ending right now.
            wake = std::min(wake, now + std::chrono::milliseconds(2));
        }
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    const int timeout = static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
    const int n = ::poll(fds.data(), fds.size(), timeout);
    std::vector<ChildProcess*> ready;
    auto add = [&](ChildProcess* c) {
        if (std::find(ready.begin(), ready.end(), c) == ready.end()) ready.push_back(c);
    };
    // A child without a process descriptor is heard of only as some child's
    // end, or not at all (EINTR, no pipe): each such one is looked at.
    const bool some_end = !watching || n < 0 || (fds.front().revents & POLLIN);
    if (watching && (fds.front().revents & POLLIN)) forget_child_ends();
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents) add(owner[i]);
    }
    for (ChildProcess* c : children) {
        if (c->running() && some_end && !c->state_->end_descriptor) add(c);
    }
    return ready;
}

std::size_t ChildProcess::end_strays(const std::vector<const ChildProcess*>& children) {
    struct Strays {
        const std::vector<const ChildProcess*>* children;
        std::vector<pid_t> pids;
    };
    std::size_t ended = 0;
    for (;;) {
        Strays strays{&children, {}};
        posix::for_each_child(
            [](pid_t pid, void* context) {
                auto& s = *static_cast<Strays*>(context);
                if (std::none_of(s.children->begin(), s.children->end(),
                                 [pid](const ChildProcess* c) { return c->state_->pid == pid; })) {
                    s.pids.push_back(pid);
                }
            },
            &strays);
        if (strays.pids.empty()) return ended;
        // Each killed one's own children come to this process then, as to
        // the subreaper of their tree, and are found in the next round.
        for (pid_t p : strays.pids) kill(p, SIGKILL);
        for (pid_t p : strays.pids) {
            while (waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        ended += strays.pids.size();
    }
}

}  // namespace fsf::platform
