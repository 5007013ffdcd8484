/*
 * Turns system error codes into one-line messages and errno values; file_error_text() joins the
 * two, taking the C library's wording where errno_value() knows the code and the system's where it
 * returns 0.
 */
#include "error_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "text_encoding.h"

namespace fsf::platform {

std::string errno_text(int error) { return std::strerror(error); }

// Ask right after the failed call, since later system calls may overwrite the code.
SystemError last_system_error() { return GetLastError(); }

std::string system_error_text(SystemError code, std::string_view file) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer, so
    // LocalFree must release it; on failure `text` stays null.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring sentence(text ? text : L"", text ? n : 0);
    if (text) LocalFree(text);
    // Some system messages span two lines; join them so a message shows one.
    for (wchar_t& ch : sentence) {
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    }
    std::string out = text_from_wide(sentence);
    if (!file.empty()) {
        // The flags above leave "%1" unfilled; searching on after the inserted name keeps a name
        // that itself contains "%1" from being expanded without end.
        for (std::size_t at = out.find("%1"); at != std::string::npos;
             at = out.find("%1", at + file.size())) {
            out.replace(at, 2, file);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Without a message for the code, 70000 would give "system error 70000".
    if (out.empty()) out = "system error " + std::to_string(code);
    return out;
}

// Maps a system error code to errno the way the Windows C library does.
int errno_value(SystemError code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        default:
            return 0;
    }
}

std::string file_error_text(SystemError code) {
    const int error = errno_value(code);
    return error != 0 ? errno_text(error) : system_error_text(code);
}

}  // namespace fsf::platform
