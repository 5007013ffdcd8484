#include "last_input_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "calculation_case.h"
#include "platform_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fsf {

namespace fs = std::filesystem;

std::string decimal_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) return "0";
    return std::string(buffer, end);
}

std::string last_input_contents(const CalculationCase& c, std::string_view intstr) {
    std::string out = std::to_string(c.CMODE) + ',' + std::to_string(c.D_YN) + ',' +
                      std::to_string(c.B_DIST) + ',' + decimal_text(c.PAR4) + "\r\n\"";
    for (char ch : intstr.substr(0, kStoredLength)) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += "\"\r\n";
    return out;
}

namespace {

// The file that a symbolic link in the file's place leads to, so that the
// new contents replace the link's target and the link stays. A chain of
// links is followed to its end; a loop ends at the system's own limit and
// is then reported by the file test.
fs::path link_target(const fs::path& file) {
    fs::path target = file;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec) break;
        fs::path to = fs::read_symlink(target, ec);
        if (ec) break;
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    return target;
}

// The name of a temporary file beside `target` that was free a moment ago;
// the exclusive create below makes sure it is still free.
fs::path temporary_name(const fs::path& target, unsigned attempt) {
#if defined(_WIN32)
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    fs::path name = target;
    name += "." + std::to_string(process) + "." + std::to_string(attempt) + ".tmp";
    return name;
}

#if defined(_WIN32)

int last_error_as_errno() {
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

#endif

}  // namespace

std::optional<std::string> write_last_input(const fs::path& file, std::string_view contents) {
    auto failure = [&](std::string_view reason) {
        return "The file " + path_text(file) + " could not be written: " + std::string(reason);
    };
    auto failure_errno = [&](int error) { return failure(std::strerror(error)); };

    // The new contents go to a temporary file beside the old one, which is
    // renamed over it only when every byte is out: a write that fails
    // partway (a full disk, a size limit) leaves the previous input intact.
    const fs::path target = link_target(file);

#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failure_errno(EISDIR);
        // A read-only file refuses to be replaced as it refuses to be
        // opened for writing.
        if (attributes & FILE_ATTRIBUTE_READONLY) return failure_errno(EACCES);
    }
    fs::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporary_name(target, attempt);
        fd = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure_errno(errno);
    const char* data = contents.data();
    std::size_t left = contents.size();
    int write_error = 0;
    while (left > 0) {
        const unsigned piece = left > 0x10000 ? 0x10000u : static_cast<unsigned>(left);
        const int n = _write(fd, data, piece);
        if (n <= 0) {
            write_error = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (_close(fd) != 0 && write_error == 0) write_error = errno;
    if (write_error == 0 && !MoveFileExW(temporary.c_str(), target.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        write_error = last_error_as_errno();
    }
    if (write_error != 0) {
        _wunlink(temporary.c_str());
        return failure_errno(write_error);
    }
    return std::nullopt;
#else
    // A pipe or device in the file's place would block the open or take the
    // bytes somewhere else; only an ordinary file is replaced.
    struct stat old {};
    bool replacing = false;
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return failure_errno(EISDIR);
        if (!S_ISREG(old.st_mode)) return failure(kNotARegularFile);
        // A read-only file refuses as opening it for writing would.
        if (::access(target.c_str(), W_OK) != 0) return failure_errno(errno);
        replacing = true;
    } else if (errno != ENOENT) {
        return failure_errno(errno);
    }

    fs::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporary_name(target, attempt);
        // Exclusive: never through a link or into a file someone else made.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure_errno(errno);

    int write_error = 0;
    // The replaced file keeps its permissions.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) write_error = errno;
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (write_error == 0 && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            write_error = errno;
        } else if (n == 0) {
            write_error = ENOSPC;
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0 && write_error == 0) write_error = errno;
    if (write_error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) write_error = errno;
    if (write_error != 0) {
        ::unlink(temporary.c_str());
        return failure_errno(write_error);
    }
    return std::nullopt;
#endif
}

}  // namespace fsf
