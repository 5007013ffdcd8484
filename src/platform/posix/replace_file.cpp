// The POSIX system calls behind a file replacement; the steps and their order
// are in ../replace_file.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "error_text.h"
#include "owned_handle.h"
#include "replace_file_parts.h"

namespace fsf::platform::replacing {

namespace fs = std::filesystem;

namespace {

// The number of links the system itself follows before giving up.
constexpr int kLinkLimit = 40;

// Follows the chain of symbolic links starting at `file` to the name the
// system would actually open, so that the file there can be replaced while
// the links stay. A dangling link leads to the file an open would create.
Outcome<fs::path, SystemFailure> end_of_links(const fs::path& file) {
    fs::path name = file;
    for (int hop = 0; hop <= kLinkLimit; ++hop) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno == ENOENT) return name;
            return failure_of(errno);
        }
        if (!S_ISLNK(st.st_mode)) return name;
        std::error_code ec;
        const fs::path to = fs::read_symlink(name, ec);
        if (ec) return failure_of(ec.value());
        name = to.is_absolute() ? to : name.parent_path() / to;
    }
    return failure_of(ELOOP);
}

// A rename is only durable once its directory has been flushed.
void flush_directory(const fs::path& file) {
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    OwnedHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

}  // namespace

Outcome<Place, SystemFailure> find_place(const fs::path& file, Streams streams) {
    // Follow every link, as an open would, so that a device or FIFO is
    // recognised by what is at the end, even where no name leads there
    // (/dev/stdout).
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failure_of(EISDIR);
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            if (streams == Streams::refused) return SystemFailure{kNotARegularFile, 0};
            return Place{file, true, false, 0};
        }
        if (!S_ISREG(st.st_mode)) return SystemFailure{kNotARegularFile, 0};
    } else if (errno != ENOENT) {
        return failure_of(errno);
    }
    auto end = end_of_links(file);
    if (!end) return end.failure();
    Place place{*std::move(end), false, false, 0};
    if (::lstat(place.target.c_str(), &st) == 0) {
        // It may have changed since the first look; go by what is there now.
        if (S_ISDIR(st.st_mode)) return failure_of(EISDIR);
        if (!S_ISREG(st.st_mode)) return SystemFailure{kNotARegularFile, 0};
        place.exists = true;
        place.kept = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure_of(errno);
    }
    return place;
}

// Opens without blocking, so that a FIFO with no reader fails at once (ENXIO)
// instead of holding the program until a reader comes. Once open, the
// descriptor blocks as usual, so writes wait for a slow reader.
Outcome<OwnedHandle, SystemFailure> open_stream(const fs::path& file) {
    OwnedHandle fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENXIO) return SystemFailure{"no program reads from it", ENXIO};
        return failure_of(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure_of(errno);
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return SystemFailure{kNotARegularFile, 0};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failure_of(errno);
    return fd;
}

Outcome<OwnedHandle, SystemFailure> create_new(const fs::path& name) {
    // Exclusive creation, so we never write through a link or into a file
    // someone else made.
    OwnedHandle fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return failure_of(errno);
    return fd;
}

// A new file gets the permissions the user's file mask gives it, as a direct
// create would; a replaced file keeps its own permissions.
Step keep_on_open(NativeHandle file, const Place& place) {
    if (::fchmod(file, static_cast<mode_t>(place.kept)) != 0) return failure_of(errno);
    return {};
}

void keep_on_close(const fs::path&, std::uint32_t) {}

// Writes every byte. If a FIFO's reader has gone, the write fails with EPIPE
// instead of the program being killed by the signal the system sends with it.
Step write_all(NativeHandle fd, std::string_view bytes, bool stream) {
    sigset_t pipe_signal, before;
    bool pending_before = false;
    if (stream) {
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
        sigset_t pending;
        pending_before = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    std::optional<SystemFailure> failure;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = failure_of(errno);
            break;
        }
        if (n == 0) {
            failure = failure_of(ENOSPC);
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (stream) {
        if (failure && failure->error == EPIPE && !pending_before) {
            const timespec none{};
            sigtimedwait(&pipe_signal, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (failure) return *failure;
    return {};
}

Step flush(NativeHandle fd) {
    if (::fsync(fd) != 0) return failure_of(errno);
    return {};
}

Step move_into_place(const fs::path& temporary, const fs::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failure_of(errno);
    flush_directory(target);
    return {};
}

Step move_to_free_name(const fs::path& temporary, const fs::path& name) {
    // A hard link cannot replace an existing file, so link to the new name
    // and then remove the old one. On file systems without hard links, fall
    // back to renaming to a name that was found free.
    if (::link(temporary.c_str(), name.c_str()) == 0) {
        ::unlink(temporary.c_str());
    } else {
        const int error = errno;
        struct stat st {};
        if (error == EEXIST || ::lstat(name.c_str(), &st) == 0) return failure_of(EEXIST);
        if (::rename(temporary.c_str(), name.c_str()) != 0) return failure_of(errno);
    }
    flush_directory(name);
    return {};
}

void remove_file(const fs::path& file) { ::unlink(file.c_str()); }

Outcome<> may_be_written(const Place& place) {
    if (::access(place.target.c_str(), W_OK) != 0) return Failure{errno_text(errno)};
    return {};
}

// Permission refused: the directory accepts no new files, or a sticky
// directory protects another user's file from being replaced.
bool for_want_of_permission(SystemError error) { return error == EACCES || error == EPERM; }

bool name_taken(SystemError error) { return error == EEXIST; }

Outcome<> write_in_place(const fs::path& target, std::string_view contents) {
    OwnedHandle fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return Failure{errno_text(errno)};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failure{errno_text(errno)};
    if (!S_ISREG(st.st_mode)) return Failure{kNotARegularFile};
    if (::ftruncate(fd.get(), 0) != 0) return Failure{errno_text(errno)};
    if (auto written = write_all(fd.get(), contents, false); !written) {
        return Failure{reason_of(written)};
    }
    if (::fsync(fd.get()) != 0) return Failure{errno_text(errno)};
    if (!fd.close()) return Failure{errno_text(errno)};
    return {};
}

}  // namespace fsf::platform::replacing

namespace fsf::platform {

Outcome<> write_scratch_file(const std::filesystem::path& file, std::string_view contents) {
    ::unlink(file.c_str());
    OwnedHandle fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return Failure{errno_text(errno)};
    if (auto written = replacing::write_all(fd.get(), contents, false); !written) {
        return Failure{reason_of(written)};
    }
    if (!fd.close()) return Failure{errno_text(errno)};
    return {};
}

}  // namespace fsf::platform
