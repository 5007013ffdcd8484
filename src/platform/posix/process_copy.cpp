#include "process_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>

#include "error_text.h"
#include "owned_handle.h"
#include "parent_link.h"

namespace fsf::platform {

namespace {

// The names in a directory of /proc/self, "." and ".." left out.
std::vector<std::string> names_in(const char* dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir);
    if (!d) return out;
    const int own = dirfd(d);
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name == std::to_string(own)) continue;  // the listing's own descriptor
        out.push_back(name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool process_copies_available() { return true; }

ProcessFootprint process_footprint() {
    ProcessFootprint out;
    out.threads = names_in("/proc/self/task").size();
    out.files = names_in("/proc/self/fd");
    return out;
}

// This process's ends of the channels of the copies alive in it: a copy made
// later closes them, so that it holds nothing of another copy's.
std::vector<int>& live_copy_channels() {
    static std::vector<int> channels;
    return channels;
}

struct ProcessCopy::State {
    pid_t pid = -1;
    OwnedHandle answer;  // what the copy hands back
    OwnedHandle go;      // a byte on it lets the copy run its work
    bool waited = false;
    bool closed = false;  // the copy's end of the answer, seen closed
    std::string output;

    // One read of what the copy hands back; false once it has closed its end.
    bool read_more() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(answer.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                closed = true;
                return false;
            }
            output.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
    }

    ~State() {
        forget_channel();
        if (pid > 0 && !waited) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    void forget_channel() {
        forget(answer);
        forget(go);
    }
    // One of this process's ends, no longer to be closed by later copies.
    static void forget(const OwnedHandle& end) {
        auto& live = live_copy_channels();
        live.erase(std::remove(live.begin(), live.end(), end.get()), live.end());
    }
};

ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;

namespace {

// The two ends of a copy's start: the copy waits on the one, this process
// and the copy made before it send on the other.
struct StartChannel {
    OwnedHandle waiting, sending;
};

// A socket, so that a start sent to a copy that has died already fails
// without the signal that a pipe would raise.
std::variant<StartChannel, std::string> new_start_channel() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno_text(errno);
    return StartChannel{OwnedHandle(ends[0]), OwnedHandle(ends[1])};
}

// The start of the copy to be made next, made ahead: the copy made before it
// holds its sending end and starts it as soon as its own output is out, with
// no need for this process to notice first.
StartChannel& next_start() {
    static StartChannel channel;
    return channel;
}

void send_start(const OwnedHandle& sending) {
    const char byte = 'g';
    while (send(sending.get(), &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::variant<ProcessCopy, std::string> ProcessCopy::make(const std::function<void()>& ready,
                                                         const std::function<std::string()>& work,
                                                         NextStart next) {
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return errno_text(errno);
    OwnedHandle answer_read(answer[0]), answer_write(answer[1]);
    StartChannel following;
    if (next == NextStart::by_this_copy) {
        auto made = new_start_channel();
        if (auto* reason = std::get_if<std::string>(&made)) return *reason;
        following = std::move(std::get<StartChannel>(made));
    }
    // This copy's start: made by the copy before, which starts it, or now.
    StartChannel& pending = next_start();
    if (!pending.waiting) {
        auto made = new_start_channel();
        if (auto* reason = std::get_if<std::string>(&made)) return *reason;
        pending = std::move(std::get<StartChannel>(made));
    }
    StartChannel own = std::move(pending);
    pending = std::move(following);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return errno_text(errno);
    if (pid == 0) {
        answer_read.reset();
        own.sending.reset();
        // The next copy's to wait on; its sending end is this copy's to start it.
        pending.waiting.reset();
        for (int fd : live_copy_channels()) close(fd);
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
#endif
        adopt_orphans();
        ready();
        char byte = 0;
        ssize_t n;
        do {
            n = read(own.waiting.get(), &byte, 1);
        } while (n < 0 && errno == EINTR);
        // Dropped before its start: the work is not this copy's to do.
        if (n != 1) end_this_process_now(0);
        own.waiting.reset();
        const std::string output = work();
        // Nothing left of the work once its output is out: the next copy
        // starts then.
        end_descendants();
        const bool written = write_all(answer_write.get(), output);
        if (pending.sending) send_start(pending.sending);
        end_this_process_now(written ? 0 : 4);
    }
    own.waiting.reset();
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->answer = std::move(answer_read);
    state->go = std::move(own.sending);
    live_copy_channels().insert(live_copy_channels().end(), {state->answer.get(), state->go.get()});
    return ProcessCopy(std::move(state));
}

void ProcessCopy::start() {
    if (!state_ || !state_->go) return;
    // A copy that has died already takes nothing; its end says why.
    send_start(state_->go);
    State::forget(state_->go);
    state_->go.reset();
}

void ProcessCopy::take_output(const std::function<bool(std::string_view)>& whole) {
    if (!state_ || state_->pid <= 0 || state_->waited) return;
    State& s = *state_;
    while (!s.closed && !whole(s.output) && s.read_more()) {
    }
}

std::variant<CopyEnd, std::string> ProcessCopy::wait() {
    if (!state_ || state_->pid <= 0 || state_->waited) return std::string("no copy to wait for");
    State& s = *state_;
    while (!s.closed && s.read_more()) {
    }
    CopyEnd out;
    out.id = static_cast<ProcessId>(s.pid);
    out.output = std::move(s.output);
    s.forget_channel();
    s.answer.reset();
    int status = 0;
    while (waitpid(s.pid, &status, 0) < 0) {
        if (errno != EINTR) return errno_text(errno);
    }
    s.waited = true;
    if (WIFSIGNALED(status)) {
        out.end.kind = ProcessEnd::Kind::signalled;
        out.end.value = WTERMSIG(status);
    } else {
        out.end.kind = ProcessEnd::Kind::exited;
        out.end.value = WEXITSTATUS(status);
    }
    return out;
}

}  // namespace fsf::platform
