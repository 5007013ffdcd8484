#include "linked_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "error_text.h"
#include "owned_handle.h"
#include "process_tree.h"
#include "socket_messages.h"

extern char** environ;

namespace fsf::platform {

namespace {

// The number of the channel in the child: the first after the standard
// streams, which the child keeps for what it prints.
constexpr int kChannel = 3;

ProcessEnd end_of_status(int status) {
    if (WIFSIGNALED(status)) return {ProcessEnd::Kind::signalled, WTERMSIG(status), {}};
    return {ProcessEnd::Kind::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    OwnedHandle channel;
    // Readable once the child has ended (a Linux process descriptor): the
    // end is noticed even while a process the child left holds the channel
    // open. Without it the end is looked for every 100 ms.
    OwnedHandle end_descriptor;
    // Held while the child is signalled or reaped: once reaped its number
    // may name another process.
    std::mutex mutex;
    bool reaped = false;

    bool ended() {
        siginfo_t info{};
        int w;
        do {
            w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (w < 0 && errno == EINTR);
        return w < 0 || info.si_pid != 0;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ProcessId current_process_id() { return static_cast<ProcessId>(getpid()); }

std::string signal_text(int signal_number) {
    std::string out = "signal " + std::to_string(signal_number);
    if (const char* name = strsignal(signal_number)) out += std::string(" (") + name + ")";
    return out;
}

unsigned ChildProcess::descriptors_held() { return 2; }

std::variant<std::unique_ptr<ChildProcess>, StartFailure> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    auto failure = [](int error) {
        return StartFailure{errno_text(error), error == EMFILE || error == ENFILE};
    };
    // Close-on-exec, so that no other child holds it open. Each message
    // arrives whole and alone: the copies of a case server each take one.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return failure(errno);
    OwnedHandle own(ends[0]), child_end(ends[1]);
    // Moved off the child's number, where a copy onto itself would keep its
    // close-on-exec on some systems.
    if (child_end.get() == kChannel) {
        const int moved = fcntl(kChannel, F_DUPFD_CLOEXEC, kChannel + 1);
        if (moved < 0) return failure(errno);
        child_end.reset(moved);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What the child (a library in it) prints goes to the standard error.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), kChannel);
    // Its own process group, so that an end of its tree reaches whatever it
    // started too; default signal handling and nothing blocked, whatever this
    // process has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::string program_text = program.string();
    std::vector<std::string> texts(arguments);
    texts.push_back(std::to_string(kChannel) + "," + std::to_string(getpid()));
    std::vector<char*> argv = {program_text.data()};
    for (std::string& a : texts) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return failure(rc);
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->channel = std::move(own);
#if defined(__linux__) && defined(SYS_pidfd_open)
    state->end_descriptor.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#endif
    return std::make_unique<ChildProcess>(std::move(state));
}

ChildProcess::~ChildProcess() {
    if (!state_ || state_->reaped) return;
    end_tree();
    wait();
}

ProcessId ChildProcess::id() const { return static_cast<ProcessId>(state_->pid); }

bool ChildProcess::send(std::string_view bytes) { return posix::send_message(state_->channel.get(), bytes); }

bool ChildProcess::receive(std::string& into) {
    State& s = *state_;
    for (;;) {
        pollfd fds[2] = {{s.channel.get(), POLLIN, 0}, {s.end_descriptor.get(), POLLIN, 0}};
        const bool by_descriptor = static_cast<bool>(s.end_descriptor);
        const int n = poll(fds, by_descriptor ? 2 : 1, by_descriptor ? -1 : 100);
        if (n < 0 && errno != EINTR) return false;
        if (fds[0].revents) {
            const ssize_t r = posix::receive_message(s.channel.get(), into, false);
            if (r > 0) return true;
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        }
        if ((fds[1].revents || !by_descriptor) && s.ended()) {
            // What it sent before its end is read first; a process it left
            // behind may hold the channel open, so nothing more is waited for.
            return posix::receive_message(s.channel.get(), into, false) > 0;
        }
    }
}

void ChildProcess::end_tree() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->reaped) return;
    kill(-state_->pid, SIGKILL);
    kill(state_->pid, SIGKILL);
}

ProcessEnd ChildProcess::wait() {
    State& s = *state_;
    if (s.reaped) return {ProcessEnd::Kind::lost, 0, "the process was waited for already"};
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) break;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Whatever it started in its group goes with it.
    kill(-s.pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(s.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    s.reaped = true;
    s.end_descriptor.reset();
    if (r < 0) return {ProcessEnd::Kind::lost, 0, "the process was lost: " + errno_text(errno)};
    return end_of_status(status);
}

struct ParentChannel::State {
    OwnedHandle channel;
    pid_t parent = 0;
};

ParentChannel::ParentChannel(std::unique_ptr<State> state) : state_(std::move(state)) {}
ParentChannel::ParentChannel(ParentChannel&&) noexcept = default;
ParentChannel& ParentChannel::operator=(ParentChannel&&) noexcept = default;
ParentChannel::~ParentChannel() = default;

std::variant<ParentChannel, std::string> ParentChannel::take(std::string_view text) {
    // "<channel>,<parent>", as ChildProcess writes it.
    int channel = -1;
    pid_t parent = 0;
    const std::size_t comma = text.find(',');
    const char* first = text.data();
    const char* last = first + text.size();
    if (comma == std::string_view::npos ||
        std::from_chars(first, first + comma, channel).ptr != first + comma ||
        std::from_chars(first + comma + 1, last, parent).ptr != last || parent <= 0) {
        return "no channel and parent: " + std::string(text);
    }
    // The standard streams carry what a library prints, never an answer.
    if (channel <= STDERR_FILENO) {
        return "the channel " + std::to_string(channel) + " is a standard stream";
    }
    const int flags = fcntl(channel, F_GETFD);
    if (flags < 0) return "the channel " + std::to_string(channel) + ": " + errno_text(errno);
    // Not handed on to what a library starts.
    fcntl(channel, F_SETFD, flags | FD_CLOEXEC);
    return ParentChannel(std::make_unique<State>(State{OwnedHandle(channel), parent}));
}

bool ParentChannel::receive(std::string& into) {
    return posix::receive_message(state_->channel.get(), into) > 0;
}

std::optional<std::string> ParentChannel::send(std::string_view bytes) {
    if (posix::send_message(state_->channel.get(), bytes)) return std::nullopt;
    return errno_text(errno == 0 ? EPIPE : errno);
}

std::intptr_t ParentChannel::native() const { return state_->channel.get(); }

namespace {

// The signal that the end of the parent sends (Linux): SIGHUP, the signal of
// a controlling side gone away, whose default ends the process as well.
constexpr int kParentEnded = SIGHUP;

extern "C" void on_parent_ended(int signal_number) {
    // The tree first: this process is the subreaper of it, so everything
    // below it is still its own to end; once it has gone, its orphans would
    // go to whatever reaper stands above, out of anyone's reach.
    posix::end_all_descendants();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    _exit(128 + signal_number);
}

}  // namespace

void ParentChannel::end_with_parent() const {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
#if defined(__linux__)
    struct sigaction action {};
    action.sa_handler = on_parent_ended;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kParentEnded, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, kParentEnded);
    // A parent that ended before the signal was set sends none: then this
    // process has another parent already.
    if (getppid() != state_->parent) on_parent_ended(kParentEnded);
#endif
}

void adopt_orphans() {
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

std::vector<ProcessId> children(ProcessId of) {
    std::vector<ProcessId> out;
    posix::for_each_child(
        [](pid_t pid, void* list) {
            static_cast<std::vector<ProcessId>*>(list)->push_back(static_cast<ProcessId>(pid));
        },
        &out, static_cast<pid_t>(of));
    return out;
}

void end_processes(const std::vector<ProcessId>& pids) {
    for (ProcessId p : pids) kill(static_cast<pid_t>(p), SIGKILL);
    for (ProcessId p : pids) {
        while (waitpid(static_cast<pid_t>(p), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::size_t end_strays(const std::vector<ProcessId>& keep) {
    std::size_t ended = 0;
    for (;;) {
        std::vector<ProcessId> strays = children();
        std::erase_if(strays, [&](ProcessId p) {
            return std::find(keep.begin(), keep.end(), p) != keep.end();
        });
        if (strays.empty()) return ended;
        // Each killed one's own children come to this process then, as to
        // the subreaper of their tree, and are found in the next round.
        end_processes(strays);
        ended += strays.size();
    }
}

void end_descendants() { posix::end_all_descendants(); }

void end_this_process_now(int status) { _exit(status); }

}  // namespace fsf::platform
