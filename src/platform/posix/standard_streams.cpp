/*
 * Prepares the standard streams and answers questions about the terminal behind them.
 * open_closed_standard_streams has to run before other files are opened, or one of those could
 * take a number from 0 to 2.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace fsf::platform {

void open_closed_standard_streams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free number, which is `fd` itself, since
        // the ones below it are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // Happens if a lower number became free in the meantime.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// A write to a pipe without a reader then fails with EPIPE instead of ending the process.
void standard_output_as_bytes() { signal(SIGPIPE, SIG_IGN); }

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool standard_output_is_that_terminal() {
    struct stat out {
    }, err{};
    // st_rdev names the terminal device itself, so equal values mean one terminal.
    return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

std::optional<unsigned> standard_output_columns() {
    struct winsize size {};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
        size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

}  // namespace fsf::platform
