// The Windows program: the program's own directory, the mode form, and the
// message loop on the single user-interface thread.
#include <windows.h>
// Must come after <windows.h>, which it depends on.
#include <commctrl.h>

#include <utility>

#include "console_text.h"
#include "own_path.h"
#include "program_arguments.h"
#include "this_process.h"
#include "win32_front_end.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Read the command line from its UTF-16 form; --help and --version print
    // to the console the program was started from, if there is one.
    const fsf::ProgramArguments arguments =
        fsf::read_program_arguments(fsf::platform::command_line_texts(0, nullptr));
    if (arguments.act != fsf::ProgramArguments::Act::Run) {
        const bool refused = arguments.act == fsf::ProgramArguments::Act::Refuse;
        fsf::platform::write_for_user(arguments.text, refused);
        return refused ? fsf::kRefusedCommandLine : 0;
    }
    // Register the standard controls, and the tooltip shown for a truncated
    // value.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    fsf::forms::WalkOptions options;
    options.program_dir = fsf::platform::own_executable().parent_path();
    options.library_file = arguments.library;
    fsf::forms::Win32Walk walk(std::move(options));
    walk.start();
    return walk.front_end().run();
}
