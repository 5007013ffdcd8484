#include "own_path.h"

#include <windows.h>

#include <string>

namespace fsf::platform {

std::filesystem::path own_executable() {
    // The system truncates the name to the buffer without saying how long it
    // really is, so grow the buffer until the name fits.
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0) return {};
        if (n < file.size()) {
            file.resize(n);
            return std::filesystem::path(file);
        }
        file.resize(file.size() * 2);
    }
}

}  // namespace fsf::platform
