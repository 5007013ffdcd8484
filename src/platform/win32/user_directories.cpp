#include "user_directories.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

Outcome<fs::path> below_variable(const wchar_t* variable, const char* name) {
    const wchar_t* set = _wgetenv(variable);
    if (set && *set) {
        const fs::path base(set);
        if (base.is_absolute()) return base / kUserFolderName;
    }
    return Failure{std::string("%") + name + "% names no directory"};
}

}  // namespace

Outcome<fs::path> user_data_directory() { return below_variable(L"LOCALAPPDATA", "LOCALAPPDATA"); }

Outcome<fs::path> user_config_directory() { return below_variable(L"APPDATA", "APPDATA"); }

bool file_place_writable(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        // Open it for writing without changing any of its bytes.
        HANDLE existing = CreateFileW(file.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            CloseHandle(existing);
            return true;
        }
    }
    // The directory's access lists decide whether it accepts a new file, and
    // the only reliable way to ask is to try: create a file with an unused
    // name that is deleted again when it is closed.
    const fs::path directory = file.parent_path().empty() ? fs::path(L".") : file.parent_path();
    const std::wstring probe = (directory / (file.filename().wstring() + L"." +
                                             std::to_wstring(GetCurrentProcessId()) + L".probe"))
                                   .wstring();
    HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    CloseHandle(made);
    return true;
}

bool directory_takes_new_files(const fs::path& dir) {
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // The access lists decide, so try creating a file with an unused name
    // that is deleted again when it is closed.
    const std::wstring probe =
        (dir / (L"fieldstrength." + std::to_wstring(GetCurrentProcessId()) + L".probe")).wstring();
    HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    CloseHandle(made);
    return true;
}

}  // namespace fsf::platform
