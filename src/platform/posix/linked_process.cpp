#include "linked_process.h"

#include <fcntl.h>
#include <poll.h>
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
#include "socket_messages.h"

extern char** environ;

namespace fsf::platform {

namespace {

// The channel's number in the child: the first after the standard streams.
constexpr int kChannel = 3;

bool reap(pid_t pid, int* status = nullptr) {
    pid_t r;
    while ((r = waitpid(pid, status, 0)) < 0 && errno == EINTR) {
    }
    return r == pid;
}

// From here to on_parent_ended() all runs in a signal handler as well: no
// allocation, only open, read, close, kill and waitpid.

// Hands each number in the /proc children list `fd` to `visit`.
void visit_listed(int fd, void (*visit)(pid_t, void*), void* context) {
    char buffer[512];
    pid_t pid = 0;
    bool digits = false;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                pid = pid * 10 + (buffer[i] - '0');
                digits = true;
            } else if (std::exchange(digits, false)) {
                visit(std::exchange(pid, 0), context);
            }
        }
    }
    if (digits) visit(pid, context);
    close(fd);
}

// Each child of this process, from every thread's list: a library may start
// processes from a thread of its own. False where there is no such list.
bool for_each_child(void (*visit)(pid_t, void*), void* context) {
#if defined(__linux__)
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return false;
    // Entries as getdents64 gives them (readdir would allocate): the name
    // starts 19 bytes in, after the inode, offset, length and type.
    alignas(8) char entries[2048];
    for (long n; (n = syscall(SYS_getdents64, tasks, entries, sizeof entries)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (long at = 0; at < n;) {
            unsigned short length;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            at += length;
            char list[64];
            const std::size_t name_length = strnlen(name, 40);
            if (name[0] < '0' || name[0] > '9') continue;
            std::memcpy(list, name, name_length);
            std::memcpy(list + name_length, "/children", sizeof "/children");
            const int fd = openat(tasks, list, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) visit_listed(fd, visit, context);
        }
    }
    close(tasks);
    return true;
#else
    (void)visit;
    (void)context;
    return false;
#endif
}

// Kills and reaps every child, round after round: each killed child's own
// children come to this process then, as to the subreaper of their tree.
void end_all_descendants() {
    struct Killed {
        pid_t pids[256];  // a larger round is finished in the next
        std::size_t count;
    };
    for (;;) {
        pid_t r;
        while ((r = waitpid(-1, nullptr, WNOHANG)) > 0 || (r < 0 && errno == EINTR)) {
        }
        if (r < 0) return;  // no child at all: what nearly every case finds
        Killed killed{};
        const bool listed = for_each_child(
            [](pid_t child, void* context) {
                auto& k = *static_cast<Killed*>(context);
                kill(child, SIGKILL);
                if (k.count < std::size(k.pids)) k.pids[k.count++] = child;
            },
            &killed);
        // Without a list, the parent ends the process group afterwards.
        if (!listed || killed.count == 0) return;
        for (std::size_t i = 0; i < killed.count; ++i) reap(killed.pids[i]);
    }
}

extern "C" void on_parent_ended(int signal_number) {
    // The tree first: once this process, its subreaper, has gone, the orphans
    // would go to a reaper above, out of anyone's reach.
    end_all_descendants();
    _exit(128 + signal_number);
}

void add_child(pid_t pid, void* list) {
    static_cast<std::vector<ProcessId>*>(list)->push_back(static_cast<ProcessId>(pid));
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    OwnedHandle channel;
    // Readable once the child has ended (a Linux process descriptor), even
    // while a process it left holds the channel open. Without it the end is
    // looked for every 100 ms.
    OwnedHandle end_descriptor;
    // Held while the child is signalled or reaped: once reaped its number may
    // name another process.
    std::mutex mutex;
    bool reaped = false;

    bool ended() const {
        siginfo_t info{};
        int w;
        while ((w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT)) <
                   0 &&
               errno == EINTR) {
        }
        return w < 0 || info.si_pid != 0;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess() {
    if (state_->reaped) return;
    end_tree();
    wait();
}

ProcessId current_process_id() { return static_cast<ProcessId>(getpid()); }

std::string signal_text(int signal_number) {
    std::string out = "signal " + std::to_string(signal_number);
    if (const char* name = strsignal(signal_number)) out += std::string(" (") + name + ")";
    return out;
}

unsigned ChildProcess::descriptors_held() { return 2; }

Outcome<std::unique_ptr<ChildProcess>, StartFailure> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    auto failure = [](int error) {
        return StartFailure{errno_text(error), error == EMFILE || error == ENFILE};
    };
    // Whole messages, each alone: the copies of a case server each take one.
    // Close-on-exec, so that no other child holds it.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return failure(errno);
    // With the standard streams open, the child's end is never already 3.
    OwnedHandle own(ends[0]), child_end(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), kChannel);
    // Its own process group, so that the end of its tree reaches what it
    // started; default signal handling, nothing blocked.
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

    std::vector<std::string> texts = {program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    texts.push_back(std::to_string(kChannel));
    std::vector<char*> argv;
    for (std::string& a : texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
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

ProcessId ChildProcess::id() const { return static_cast<ProcessId>(state_->pid); }

bool ChildProcess::send(std::string_view bytes) {
    return posix::send_message(state_->channel.get(), bytes);
}

bool ChildProcess::receive(std::string& into) {
    State& s = *state_;
    const bool by_descriptor = static_cast<bool>(s.end_descriptor);
    for (;;) {
        pollfd fds[2] = {{s.channel.get(), POLLIN, 0}, {s.end_descriptor.get(), POLLIN, 0}};
        if (poll(fds, by_descriptor ? 2 : 1, by_descriptor ? -1 : 100) < 0 && errno != EINTR) {
            return false;
        }
        if (fds[0].revents) {
            const ssize_t r = posix::receive_message(s.channel.get(), into, false);
            if (r > 0) return true;
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        }
        // What it sent before its end is read first; a process it left may
        // hold the channel open, so nothing more is waited for.
        if ((fds[1].revents || !by_descriptor) && s.ended()) {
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
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    kill(-s.pid, SIGKILL);  // whatever it started in its group goes with it
    int status = 0;
    const bool reaped = reap(s.pid, &status);
    s.reaped = true;
    s.end_descriptor.reset();
    if (!reaped) return {ProcessEnd::Kind::lost, 0, "the process was lost: " + errno_text(errno)};
    if (WIFSIGNALED(status)) return {ProcessEnd::Kind::signalled, WTERMSIG(status), {}};
    return {ProcessEnd::Kind::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
}

Outcome<ParentChannel> ParentChannel::take(std::string_view text) {
    int channel = -1;
    const char* const last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, channel);
    if (ec != std::errc{} || end != last) return Failure{"no channel: " + std::string(text)};
    const std::string name = "the channel " + std::to_string(channel);
    // The standard streams carry what a library prints, never an answer.
    if (channel <= STDERR_FILENO) return Failure{name + " is a standard stream"};
    // Not handed on to what a library starts.
    if (fcntl(channel, F_SETFD, FD_CLOEXEC) < 0) return Failure{name + ": " + errno_text(errno)};
    return ParentChannel(OwnedHandle(channel), OwnedHandle());
}

bool ParentChannel::receive(std::string& into) {
    return posix::receive_message(in_.get(), into) > 0;
}

Outcome<> ParentChannel::send(std::string_view bytes) {
    if (posix::send_message(in_.get(), bytes)) return {};
    return Failure{errno_text(errno == 0 ? EPIPE : errno)};
}

void ParentChannel::end_with_parent() const {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
#if defined(__linux__)
    // The parent's end sends SIGHUP, whose default would end this process
    // too, but without its tree.
    struct sigaction action {};
    action.sa_handler = on_parent_ended;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // A parent that ended before the signal was set sends none, but has hung
    // up the channel.
    pollfd hang_up{in_.get(), 0, 0};
    if (poll(&hang_up, 1, 0) > 0 && (hang_up.revents & POLLHUP)) on_parent_ended(SIGHUP);
#endif
}

void adopt_orphans() {
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

std::vector<ProcessId> children(ProcessId of) {
    std::vector<ProcessId> out;
    if (of == 0) {
        for_each_child(add_child, &out);
    } else {
        // `of`'s main thread's list alone.
        const std::string pid = std::to_string(of);
        const int list =
            open(("/proc/" + pid + "/task/" + pid + "/children").c_str(), O_RDONLY | O_CLOEXEC);
        if (list >= 0) visit_listed(list, add_child, &out);
    }
    return out;
}

void end_processes(const std::vector<ProcessId>& pids) {
    for (ProcessId p : pids) kill(static_cast<pid_t>(p), SIGKILL);
    for (ProcessId p : pids) reap(static_cast<pid_t>(p));
}

std::size_t end_strays(const std::vector<ProcessId>& keep) {
    std::size_t ended = 0;
    for (;;) {
        std::vector<ProcessId> strays = children();
        std::erase_if(strays, [&](ProcessId p) { return std::ranges::count(keep, p) != 0; });
        if (strays.empty()) return ended;
        end_processes(strays);
        ended += strays.size();
    }
}

void end_descendants() { end_all_descendants(); }

void end_this_process_now(int status) { _exit(status); }

}  // namespace fsf::platform
