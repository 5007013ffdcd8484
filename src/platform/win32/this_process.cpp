#include "this_process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>

#include "text_encoding.h"

namespace fsf::platform {

std::vector<std::string> command_line_texts(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide_arguments) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(text_from_wide(wide_arguments[i]));
    LocalFree(wide_arguments);
    return out;
}

unsigned usable_cores() {
    DWORD_PTR process = 0, system = 0;
    unsigned n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process; process &= process - 1) ++n;
    }
    if (n == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = info.dwNumberOfProcessors;
    }
    return std::max(1u, n);
}

// Handles have no limit that a batch would meet.
std::optional<std::size_t> open_file_room() { return std::nullopt; }

}  // namespace fsf::platform
