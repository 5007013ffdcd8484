#include <windows.h>

#include <system_error>

#include "temporary_directory.h"
#include "text_encoding.h"

namespace fsf::platform {

Outcome<std::filesystem::path> system_temporary_directory() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The system chooses among TMP, TEMP, the user's profile and the Windows
    // directory. A relative TMP or TEMP is refused, because the current
    // directory may change under a worker.
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n > 0 && n <= MAX_PATH) {
        const fs::path p(std::wstring(buffer, n));
        if (p.is_absolute() && fs::is_directory(p, ec)) return p;
    }
    const UINT m = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (m > 0 && m <= MAX_PATH) {
        const fs::path p = fs::path(std::wstring(buffer, m)) / L"Temp";
        if (fs::is_directory(p, ec)) return p;
    }
    return Failure{"the system names no temporary directory"};
}

// Windows has no memory file system open to every user, so use the system's
// temporary directory.
Outcome<std::filesystem::path> scratch_temporary_directory() {
    return system_temporary_directory();
}

}  // namespace fsf::platform
