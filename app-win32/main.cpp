// The Windows program: the platform's message loop on the one user-interface
// thread, the program's own directory and the mode form.
#include <windows.h>
// After the platform's own header, which it needs.
#include <commctrl.h>

#include <utility>

#include "own_path.h"
#include "win32_front_end.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The standard controls, and the tooltip of a value cut short.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    fsf::forms::WalkOptions options;
    options.program_dir = fsf::platform::own_executable().parent_path();
    fsf::forms::Win32Walk walk(std::move(options));
    walk.start();
    return walk.front_end().run();
}
