#include "this_process.h"

#include <windows.h>

#include <algorithm>

#include "text_encoding.h"

namespace fsf::platform {

namespace {

// Skips the program's name at the start of a command line. The name ends at
// its closing quote if it starts with one, and otherwise at the first space.
const wchar_t* past_program_name(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    return line;
}

}  // namespace

// The system's own command-line splitting lives in a library that would
// otherwise be loaded at every start, even though a windowed program is
// usually started without arguments. So it is loaded only when there is
// something to split.
std::vector<std::string> command_line_texts(int argc, char** argv) {
    const wchar_t* line = GetCommandLineW();
    const wchar_t* rest = past_program_name(line);
    while (*rest == L' ' || *rest == L'\t') ++rest;
    if (!*rest) return {};
    using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto split = shell ? reinterpret_cast<Split>(reinterpret_cast<void*>(
                             GetProcAddress(shell, "CommandLineToArgvW")))
                       : nullptr;
    int count = 0;
    LPWSTR* wide_arguments = split ? split(line, &count) : nullptr;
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

// Windows handles have no limit that a batch could reach.
std::optional<std::size_t> open_file_room() { return std::nullopt; }

}  // namespace fsf::platform
