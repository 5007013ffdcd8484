// The Windows program: the platform's message loop on the one user-interface
// thread, the program's own directory and the mode form.
#include <windows.h>
// After the platform's own header, which it needs.
#include <commctrl.h>

#include <utility>

#include "console_text.h"
#include "own_path.h"
#include "program_arguments.h"
#include "this_process.h"
#include "win32_front_end.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The command line from its UTF-16 text; --help and --version print to
    // the console the program was started from, if any.
    const fsf::ProgramArguments arguments =
        fsf::read_program_arguments(fsf::platform::command_line_texts(0, nullptr));
    if (arguments.act != fsf::ProgramArguments::Act::Run) {
        const bool refused = arguments.act == fsf::ProgramArguments::Act::Refuse;
        fsf::platform::write_for_user(arguments.text, refused);
        return refused ? fsf::kRefusedCommandLine : 0;
    }
    // The standard controls, and the tooltip of a value cut short.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    fsf::forms::WalkOptions options;
    options.program_dir = fsf::platform::own_executable().parent_path();
    options.library_file = arguments.library;
    fsf::forms::Win32Walk walk(std::move(options));
    walk.start();
    return walk.front_end().run();
}
