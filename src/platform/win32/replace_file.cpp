// The Windows system calls behind a file replacement; the steps and their
// order are in ../replace_file.cpp.
#include <windows.h>

#include <cerrno>
#include <utility>

#include "error_text.h"
#include "owned_handle.h"
#include "regular_file.h"
#include "replace_file_parts.h"

namespace fsf::platform::replacing {

namespace fs = std::filesystem;

namespace {

// The attributes carried over to the replacement file (the access list is
// inherited separately).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The final target of a symbolic link, so that the file there is replaced
// while the link stays; the name itself if it is not a link.
fs::path end_of_links(const fs::path& file, HANDLE opened) {
    const DWORD own = GetFileAttributesW(file.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || !(own & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    std::wstring end(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(opened, end.data(), static_cast<DWORD>(end.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return file;
        if (n < end.size()) {
            end.resize(n);
            return fs::path(end);
        }
        end.resize(n);
    }
}

}  // namespace

Outcome<Place, SystemFailure> find_place(const fs::path& file, Streams streams) {
    auto device = [&]() -> Outcome<Place, SystemFailure> {
        if (streams == Streams::refused) return SystemFailure{kNotARegularFile, 0};
        return Place{file, true, false, 0};
    };
    // Check for a device name first, because opening a pipe just to inspect
    // it would consume its one connection.
    if (file_kind(file) == FileKind::other) return device();
    // Open for attributes only; this also works on a directory, and follows
    // links.
    OwnedHandle probe(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (probe) {
        const DWORD type = GetFileType(probe.get());
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return device();
        if (type != FILE_TYPE_DISK) return SystemFailure{kNotARegularFile, 0};
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(probe.get(), &info)) return last_failure();
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return errno_failure(EISDIR);
        return Place{end_of_links(file, probe.get()), false, true, info.dwFileAttributes};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Place{file, false, false, 0};
    // Some files cannot even be opened for their attributes (one held open
    // without sharing), but the directory entry still gives them.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure_of(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return errno_failure(EISDIR);
    return Place{file, false, true, attributes};
}

// The open does not wait for a pipe's other end; it fails if there is none.
Outcome<OwnedHandle, SystemFailure> open_stream(const fs::path& file) {
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle) return last_failure();
    const DWORD type = GetFileType(handle.get());
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) return SystemFailure{kNotARegularFile, 0};
    return handle;
}

Outcome<OwnedHandle, SystemFailure> create_new(const fs::path& name) {
    OwnedHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return failure_of(error);
    }
    return file;
}

// Nothing to do on open: the access list is inherited from the directory,
// and the attributes are applied once the temporary is closed.
Step keep_on_open(NativeHandle, const Place&) { return {}; }

void keep_on_close(const fs::path& temporary, std::uint32_t kept) {
    const DWORD attributes = kept & kKeptAttributes;
    if (attributes != 0) SetFileAttributesW(temporary.c_str(), attributes);
}

Step write_all(NativeHandle file, std::string_view bytes, bool) {
    while (!bytes.empty()) {
        const DWORD piece =
            bytes.size() > 0x100000 ? DWORD{0x100000} : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return last_failure();
        if (written == 0) return errno_failure(ENOSPC);
        bytes.remove_prefix(written);
    }
    return {};
}

Step flush(NativeHandle file) {
    if (!FlushFileBuffers(file)) return last_failure();
    return {};
}

Step move_into_place(const fs::path& temporary, const fs::path& target) {
    // A file that another program holds open without allowing deletion (a
    // spreadsheet showing the results, a virus scanner reading the new file)
    // cannot be replaced until it is released. Retry for a moment, as editors
    // do, before treating the replacement as failed.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD code = GetLastError();
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        if (!held || attempt == 19) return failure_of(code);
        Sleep(50);
    }
}

Step move_to_free_name(const fs::path& temporary, const fs::path& name) {
    // No MOVEFILE_REPLACE_EXISTING, so an existing file is never overwritten.
    if (!MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return last_failure();
    }
    return {};
}

void remove_file(const fs::path& file) { DeleteFileW(file.c_str()); }

Outcome<> may_be_written(const Place& place) {
    if (place.kept & FILE_ATTRIBUTE_READONLY) return Failure{errno_text(EACCES)};
    return {};
}

// Permission refused: the directory accepts no new files, or the file may
// not be replaced.
bool for_want_of_permission(SystemError code) { return code == ERROR_ACCESS_DENIED; }

bool name_taken(SystemError code) {
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

Outcome<> write_in_place(const fs::path& target, std::string_view contents) {
    OwnedHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failure{last_failure().reason};
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return Failure{kNotARegularFile};
    if (!SetEndOfFile(file.get())) return Failure{last_failure().reason};
    if (auto written = write_all(file.get(), contents, false); !written) {
        return Failure{reason_of(written)};
    }
    if (!FlushFileBuffers(file.get())) return Failure{last_failure().reason};
    if (!file.close()) return Failure{last_failure().reason};
    return {};
}

}  // namespace fsf::platform::replacing

namespace fsf::platform {

Outcome<> write_scratch_file(const std::filesystem::path& file, std::string_view contents) {
    // Open the file as it is and cut it to the new length after writing,
    // never emptying it first: under wine every file system call is a request
    // to the wine server, and on a Linux disk a file that was emptied is
    // flushed to disk when it is closed.
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return Failure{replacing::last_failure().reason};
    if (auto written = replacing::write_all(handle.get(), contents, false); !written) {
        return Failure{reason_of(written)};
    }
    if (!SetEndOfFile(handle.get())) return Failure{replacing::last_failure().reason};
    if (!handle.close()) return Failure{replacing::last_failure().reason};
    return {};
}

}  // namespace fsf::platform
