/*
 * Sorts paths by what they lead to, and opens and reads regular files. An answer from file_kind
 * may be out of date by the time of the open, so open_for_reading checks again on the descriptor
 * itself. Its handle then goes to read_some.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error_text.h"

namespace fsf::platform {

FileKind file_kind(const std::filesystem::path& file) {
    struct stat st {};
    // Every failure counts as missing, a dangling link or a refused directory on the way included.
    if (::stat(file.c_str(), &st) != 0) return FileKind::missing;
    if (S_ISREG(st.st_mode)) return FileKind::regular;
    if (S_ISDIR(st.st_mode)) return FileKind::directory;
    return FileKind::other;
}

Outcome<OwnedHandle, NotOpened> open_for_reading(const std::filesystem::path& file) {
    using Why = NotOpened::Why;
    // Open without blocking so that a FIFO with that name cannot hold up the
    // program; a regular file reads the same either way.
    OwnedHandle fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        const Why why = error == ENOENT || error == ENOTDIR ? Why::missing
                        : error == EISDIR                   ? Why::not_a_file
                                                            : Why::unreadable;
        return NotOpened{why, errno_text(error)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return NotOpened{Why::unreadable, errno_text(errno)};
    // A directory opens for reading without an error, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) return NotOpened{Why::not_a_file, errno_text(EISDIR)};
    if (!S_ISREG(st.st_mode)) return NotOpened{Why::not_a_file, kNotARegularFile};
    return fd;
}

// May give fewer bytes than `size`; for a nonzero `size`, 0 means the end of the file.
Outcome<std::size_t> read_some(const OwnedHandle& file, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(file.get(), into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Failure{errno_text(errno)};
    }
}

}  // namespace fsf::platform
