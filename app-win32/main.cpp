// The Windows program: the platform's message loop on the one user-interface
// thread, the program's own directory and the mode form.
#include <windows.h>
// After the platform's own header, which it needs.
#include <commctrl.h>

#include <filesystem>
#include <string>

#include "win32_front_end.h"

namespace {

// The directory of this program's own file, however long its path.
std::filesystem::path program_directory() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0) return {};
        if (n < file.size()) {
            file.resize(n);
            break;
        }
        file.resize(file.size() * 2);
    }
    return std::filesystem::path(file).parent_path();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    fsf::forms::WalkOptions options;
    options.program_dir = program_directory();
    fsf::forms::Win32Walk walk(std::move(options));
    walk.start();
    return walk.front_end().run();
}
