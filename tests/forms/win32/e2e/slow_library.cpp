// A calculation library that takes its time: called, it leaves the file
// "called" beside itself and holds the caller until a file "release" stands
// there too, then reports an unknown calculation mode. With it in place of
// the stand-in, the Wait form stays on the screen for as long as a test
// needs it (to act on it, or to draw it into the pictures), as it does
// during a real library's long run, and the test knows that the call is
// under way. Where no release comes, it lets go after ten minutes, so that a
// program left behind does not wait for ever.
#include <windows.h>

#include <string>

#include "ziviz_o6.h"

// Of its 49 arguments it writes one.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

constexpr ULONGLONG kLongestHoldMs = 600000;

// The directory of this library, with its separator.
std::wstring own_directory() {
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&own_directory), &self);
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool exists(const std::wstring& file) {
    return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    const std::wstring dir = own_directory();
    HANDLE called = CreateFileW((dir + L"called").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (called != INVALID_HANDLE_VALUE) CloseHandle(called);
    const ULONGLONG until = GetTickCount64() + kLongestHoldMs;
    while (!exists(dir + L"release") && GetTickCount64() < until) Sleep(10);
    *ERR_VALUE = 1001;
}
