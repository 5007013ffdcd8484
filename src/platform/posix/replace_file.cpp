#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "error_text.h"
#include "owned_handle.h"

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kLinkLimit = 40;

// A failure and where it came from: `error` is the errno value, 0 where the
// reason is the program's own.
struct Failure {
    std::string reason;
    int error = 0;
};

Failure failure_of(int error) { return {errno_text(error), error}; }

// A permission refused: the directory takes no new file, or a sticky
// directory keeps another user's file from being replaced.
bool for_want_of_permission(int error) { return error == EACCES || error == EPERM; }

// What takes the bytes, found before any is written.
struct Place {
    fs::path target;      // the file whose place is taken
    bool stream = false;  // a character device or FIFO, written into
    bool exists = false;  // an ordinary file stands there now
    mode_t mode = 0;      // its permissions
};

// The end of a chain of symbolic links that starts at `file`: the name that
// the system would open, as a name of its own, so that the file there can
// be replaced and the links stay. A link whose end is missing leads to the
// file that an open would create.
std::variant<fs::path, Failure> end_of_links(const fs::path& file) {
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

std::variant<Place, Failure> find_place(const fs::path& file, Streams streams) {
    // Through every link, as an open would go: a device or FIFO is known by
    // what stands at the end, also where no name leads there (/dev/stdout).
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failure_of(EISDIR);
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            if (streams == Streams::refused) return Failure{kNotARegularFile, 0};
            return Place{file, true, false, 0};
        }
        if (!S_ISREG(st.st_mode)) return Failure{kNotARegularFile, 0};
    } else if (errno != ENOENT) {
        return failure_of(errno);
    }
    auto end = end_of_links(file);
    if (auto* failure = std::get_if<Failure>(&end)) return std::move(*failure);
    Place place{std::move(std::get<fs::path>(end)), false, false, 0};
    if (::lstat(place.target.c_str(), &st) == 0) {
        // Changed since it was looked at: taken as it is now.
        if (S_ISDIR(st.st_mode)) return failure_of(EISDIR);
        if (!S_ISREG(st.st_mode)) return Failure{kNotARegularFile, 0};
        place.exists = true;
        place.mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure_of(errno);
    }
    return place;
}

// The name of a temporary file beside `target` that was free a moment ago;
// the exclusive create makes sure it is still free.
fs::path temporary_name(const fs::path& target, unsigned attempt) {
    fs::path name = target;
    name += "." + std::to_string(static_cast<unsigned long>(::getpid())) + "." +
            std::to_string(attempt) + ".tmp";
    return name;
}

// A descriptor opened without waiting: a FIFO with no reader refuses the
// open at once (ENXIO) instead of holding the program until one comes. Once
// open, it blocks as usual, so that the bytes wait for a slow reader.
std::variant<OwnedHandle, Failure> open_stream(const fs::path& file) {
    OwnedHandle fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENXIO) return Failure{"no program reads from it", ENXIO};
        return failure_of(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure_of(errno);
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return Failure{kNotARegularFile, 0};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failure_of(errno);
    return fd;
}

// Writes every byte. A reader of a FIFO that has gone makes the write fail
// with EPIPE instead of ending the program by the signal that the system
// sends with it.
std::optional<Failure> write_all(int fd, std::string_view bytes, bool stream) {
    sigset_t pipe_signal, before;
    bool pending_before = false;
    if (stream) {
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
        sigset_t pending;
        pending_before = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    std::optional<Failure> failure;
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
    return failure;
}

// A rename is kept by the disk once its directory is.
void flush_directory(const fs::path& file) {
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    OwnedHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// The file written where it stands: emptied, then written, as a program that
// writes its file directly does. Only for an ordinary file.
std::optional<std::string> write_in_place(const fs::path& target, std::string_view contents) {
    OwnedHandle fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return errno_text(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno_text(errno);
    if (!S_ISREG(st.st_mode)) return std::string(kNotARegularFile);
    if (::ftruncate(fd.get(), 0) != 0) return errno_text(errno);
    if (auto failure = write_all(fd.get(), contents, false)) return failure->reason;
    if (::fsync(fd.get()) != 0) return errno_text(errno);
    if (!fd.close()) return errno_text(errno);
    return std::nullopt;
}

}  // namespace

struct FileReplacement::State {
    fs::path target;
    fs::path temporary;  // empty for a stream, and once it is put in place
    OwnedHandle file;
    bool stream = false;
    bool done = false;
    bool rename_failed = false;      // every byte was out, only the rename failed
    std::optional<Failure> failure;  // the first, which every later call repeats

    ~State() {
        file.reset();
        if (!temporary.empty()) ::unlink(temporary.c_str());
    }

    std::optional<std::string> fail(Failure f) {
        if (!failure) failure = std::move(f);
        file.reset();
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
        return failure->reason;
    }
    std::optional<std::string> fail_errno(int error) { return fail(failure_of(error)); }

    // Why nothing more can be done, if so.
    std::optional<std::string> closed() const {
        if (failure) return failure->reason;
        if (done) return std::string("the file is already complete");
        return std::nullopt;
    }

    // Every byte on the disk and the descriptor closed.
    std::optional<std::string> finish_writing() {
        if (!stream && ::fsync(file.get()) != 0) return fail_errno(errno);
        if (!file.close()) return fail_errno(errno);
        return std::nullopt;
    }
};

namespace {

std::variant<std::unique_ptr<FileReplacement::State>, Failure> start(const Place& place) {
    auto state = std::make_unique<FileReplacement::State>();
    state->target = place.target;
    state->stream = place.stream;
    if (place.stream) {
        auto opened = open_stream(place.target);
        if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
        state->file = std::move(std::get<OwnedHandle>(opened));
        return state;
    }
    for (unsigned attempt = 0; !state->file && attempt < 100; ++attempt) {
        const fs::path name = temporary_name(place.target, attempt);
        // Exclusive: never through a link or into a file someone else made.
        state->file.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (state->file) {
            state->temporary = name;
        } else if (errno != EEXIST) {
            return failure_of(errno);
        }
    }
    if (!state->file) return failure_of(EEXIST);
    // The replaced file keeps its permissions; a new one has those that the
    // user's file mask gives it, as a direct create would.
    if (place.exists && ::fchmod(state->file.get(), place.mode) != 0) return failure_of(errno);
    return state;
}

// The temporary in the target's place, or why not.
std::optional<Failure> put_in_place(FileReplacement::State& state) {
    if (state.finish_writing()) return state.failure;
    if (::rename(state.temporary.c_str(), state.target.c_str()) != 0) {
        state.rename_failed = true;
        state.fail_errno(errno);
        return state.failure;
    }
    state.temporary.clear();
    state.done = true;
    flush_directory(state.target);
    return std::nullopt;
}

}  // namespace

FileReplacement::FileReplacement(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

std::variant<FileReplacement, std::string> FileReplacement::open(const fs::path& target,
                                                                 Streams streams) {
    auto place = find_place(target, streams);
    if (auto* failure = std::get_if<Failure>(&place)) return std::move(failure->reason);
    auto started = start(std::get<Place>(place));
    if (auto* failure = std::get_if<Failure>(&started)) return std::move(failure->reason);
    return FileReplacement(std::move(std::get<std::unique_ptr<State>>(started)));
}

bool FileReplacement::streaming() const { return state_ && state_->stream; }

const fs::path& FileReplacement::target() const {
    static const fs::path none;
    return state_ ? state_->target : none;
}

std::optional<std::string> FileReplacement::write(std::string_view bytes) {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (auto failure = write_all(state_->file.get(), bytes, state_->stream)) {
        return state_->fail(std::move(*failure));
    }
    return std::nullopt;
}

std::optional<std::string> FileReplacement::commit() {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (state_->stream) {
        if (auto reason = state_->finish_writing()) return reason;
        state_->done = true;
        return std::nullopt;
    }
    if (auto failure = put_in_place(*state_)) return failure->reason;
    return std::nullopt;
}

std::optional<std::string> FileReplacement::keep_as(const fs::path& name) {
    if (!state_) return std::string("no file is open");
    if (auto reason = state_->closed()) return reason;
    if (auto reason = state_->finish_writing()) return reason;
    if (!state_->stream) {
        // A second name that cannot take the place of a file already there,
        // then the first one gone. Where the file system has no second
        // names, a rename to a name found free.
        if (::link(state_->temporary.c_str(), name.c_str()) == 0) {
            ::unlink(state_->temporary.c_str());
        } else {
            const int error = errno;
            struct stat st {};
            if (error == EEXIST || ::lstat(name.c_str(), &st) == 0)
                return state_->fail_errno(EEXIST);
            if (::rename(state_->temporary.c_str(), name.c_str()) != 0) {
                return state_->fail_errno(errno);
            }
        }
        state_->temporary.clear();
        flush_directory(name);
    }
    state_->done = true;
    return std::nullopt;
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view contents) {
    auto found = find_place(target, Streams::refused);
    if (auto* failure = std::get_if<Failure>(&found)) return std::move(failure->reason);
    const Place& place = std::get<Place>(found);
    // A file that may not be written is refused, as opening it for writing
    // would be, although its directory would let it be replaced.
    if (place.exists && ::access(place.target.c_str(), W_OK) != 0) return errno_text(errno);

    auto started = start(place);
    if (auto* failure = std::get_if<Failure>(&started)) {
        if (place.exists && for_want_of_permission(failure->error)) {
            return write_in_place(place.target, contents);
        }
        return std::move(failure->reason);
    }
    auto& state = *std::get<std::unique_ptr<FileReplacement::State>>(started);
    if (auto failure = write_all(state.file.get(), contents, false)) {
        return state.fail(std::move(*failure));
    }
    if (auto failure = put_in_place(state)) {
        if (place.exists && state.rename_failed && for_want_of_permission(failure->error)) {
            return write_in_place(place.target, contents);
        }
        return failure->reason;
    }
    return std::nullopt;
}

}  // namespace fsf::platform
