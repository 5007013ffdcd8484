#include "process_copy.h"

#include <dirent.h>
#include <signal.h>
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

std::variant<CopyEnd, std::string> run_in_copy(const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return errno_text(errno);
    OwnedHandle reading(channel[0]), writing(channel[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return errno_text(errno);
    if (pid == 0) {
        reading.reset();
#if defined(__linux__)
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
#endif
        adopt_orphans();
        const std::string output = work();
        const bool written = write_all(writing.get(), output);
        end_descendants();
        end_this_process_now(written ? 0 : 4);
    }
    writing.reset();
    CopyEnd out;
    out.id = static_cast<ProcessId>(pid);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(reading.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno_text(errno);
    }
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
