/*
 * Tells the program its command-line arguments, how many processors it may use and how many more
 * files it can open. The three answers share no state. Asking for the file room also changes the
 * process, because it lifts the soft descriptor limit towards the hard one.
 */
#include "this_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fsf::platform {

namespace {

std::size_t open_descriptors(rlim_t limit) {
#if defined(__linux__)
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    if (!ec && n > 0) return n - 1;  // minus the descriptor of the listing itself
#endif
    std::size_t open = 0;
    // The cap of 65536 keeps the cast to int in range and the probing short; descriptors above it
    // go uncounted.
    const int top = static_cast<int>(std::min<rlim_t>(limit, 1 << 16));
    for (int fd = 0; fd < top; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) ++open;
    }
    return open;
}

}  // namespace

std::vector<std::string> command_line_texts(int argc, char** argv) {
    // With argc 3 this yields argv[1] and argv[2]; with argc 0 the range is empty instead of
    // starting past its end.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

unsigned usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

std::optional<std::size_t> open_file_room() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return std::nullopt;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::size_t limit = static_cast<std::size_t>(files.rlim_cur);
    const std::size_t used = open_descriptors(files.rlim_cur);
    // Descriptors opened before a limit was lowered stay open, so `used` can exceed `limit`, and
    // the unsigned subtraction would wrap.
    return limit > used ? limit - used : 0;
}

}  // namespace fsf::platform
