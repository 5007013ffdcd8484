#include "parent_link.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>

#include "error_text.h"
#include "parent_link_parts.h"
#include "process_tree.h"

namespace fsf::platform {

namespace {

// The signal that the end of the parent sends (Linux). SIGHUP, the signal of
// a controlling side gone away: a calculation library has no use for it, and
// its default ends the process as well. A worker that gets it from anyone
// ends the same way.
constexpr int kParentEnded = SIGHUP;

extern "C" void on_parent_ended(int signal_number) {
    // The tree first: this process is the subreaper of it, so everything
    // below it, whatever session or group it moved to, is still its own to
    // end; once this process has gone, its orphans would go to whatever
    // reaper stands above, out of anyone's reach.
    posix::end_all_descendants();
    // Then the end by the signal itself, as anyone watching expects it: it
    // is held while its handler runs, and let through once it ends the
    // process.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    _exit(128 + signal_number);
}

}  // namespace

std::variant<ParentLink, std::string> ParentLink::take(std::string_view text) {
    // "<channel>,<parent>", as ChildProcess writes it.
    auto link = linking::read_link_text<int>(text);
    if (auto* reason = std::get_if<std::string>(&link)) return std::move(*reason);
    const auto [channel, parent] = std::get<linking::LinkText<int>>(link);
    // The standard streams carry what a library prints, never the answer.
    if (channel <= STDERR_FILENO) {
        return "the channel " + std::to_string(channel) + " is a standard stream";
    }
    const int flags = fcntl(channel, F_GETFD);
    if (flags < 0) return "the channel " + std::to_string(channel) + ": " + errno_text(errno);
    // Not handed on to what a library starts.
    fcntl(channel, F_SETFD, flags | FD_CLOEXEC);
    return ParentLink(OwnedHandle(channel), parent);
}

void ParentLink::end_with_parent() const {
#if defined(__linux__)
    struct sigaction action {};
    action.sa_handler = on_parent_ended;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kParentEnded, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, kParentEnded);
    // A parent that ended before the signal was set sends none: then this
    // process has another parent already.
    if (static_cast<ProcessId>(getppid()) != parent_) on_parent_ended(kParentEnded);
#endif
}

std::optional<std::string> ParentLink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(channel_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string(errno_text(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

void no_crash_reports() {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
}

void end_descendants() { posix::end_all_descendants(); }

void end_this_process_now(int status) { _exit(status); }

}  // namespace fsf::platform
