#include "regular_file.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "error_text.h"

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

bool starts_with_device_space(const std::wstring& name) {
    return name.rfind(L"\\\\.\\", 0) == 0 || name.rfind(L"//./", 0) == 0;
}

// Whether a name is in the system's device namespace: it starts with \\.\,
// or it is a name the system treats as a device in any directory (NUL, CON,
// COM1), which its full path reveals. This is decided without opening the
// file, because opening a pipe would take one of its ends.
bool names_a_device(const fs::path& file) {
    if (starts_with_device_space(file.native())) return true;
    DWORD n = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(file.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    return starts_with_device_space(full);
}

bool is_missing(DWORD code) { return errno_value(code) == ENOENT; }

}  // namespace

FileKind file_kind(const fs::path& file) {
    if (names_a_device(file)) return FileKind::other;
    // Open for attributes only; this also works on a directory, and follows
    // links.
    OwnedHandle probe(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (probe) {
        if (GetFileType(probe.get()) != FILE_TYPE_DISK) return FileKind::other;
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(probe.get(), &info)) {
            return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory
                                                                      : FileKind::regular;
        }
    }
    // A file held open without sharing cannot even be opened for its
    // attributes, but its directory entry still says what it is.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
}

Outcome<OwnedHandle, NotOpened> open_for_reading(const fs::path& file) {
    using Why = NotOpened::Why;
    if (names_a_device(file)) return NotOpened{Why::not_a_file, kNotARegularFile};
    // Use the same sharing as the C library's open, so that a file another
    // program is writing can still be read.
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        if (is_missing(error)) return NotOpened{Why::missing, file_error_text(error)};
        // Windows reports "access denied" for a directory, so check for one.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return NotOpened{Why::not_a_file, errno_text(EISDIR)};
        }
        return NotOpened{Why::unreadable, file_error_text(error)};
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return NotOpened{Why::not_a_file, kNotARegularFile};
    }
    return handle;
}

Outcome<std::size_t> read_some(const OwnedHandle& file, char* into, std::size_t size) {
    const DWORD wanted = size > 0x100000 ? DWORD{0x100000} : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!ReadFile(file.get(), into, wanted, &n, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return std::size_t{0};
        return Failure{file_error_text(error)};
    }
    return static_cast<std::size_t>(n);
}

}  // namespace fsf::platform
