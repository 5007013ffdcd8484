// The Qt program: the command line, the program's own directory, its icon,
// the mode form, and the event loop on the single user-interface thread.
#include <QApplication>
#include <QIcon>
#include <filesystem>

#include "console_text.h"
#include "program_arguments.h"
#include "qt_adapters.h"
#include "qt_walk.h"
#include "this_process.h"

int main(int argc, char* argv[]) {
    // Read the command line before starting the toolkit, which needs a
    // display, so that --help and --version work without one.
    const fsf::ProgramArguments arguments =
        fsf::read_program_arguments(fsf::platform::command_line_texts(argc, argv));
    if (arguments.act != fsf::ProgramArguments::Act::Run) {
        const bool refused = arguments.act == fsf::ProgramArguments::Act::Refuse;
        fsf::platform::write_for_user(arguments.text, refused);
        return refused ? fsf::kRefusedCommandLine : 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(fsf::forms::kProgramTitle));
    // Every window of the program, message boxes included, shows the
    // program's icon; the desktop picks which size to draw.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/fieldstrength-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    // The program ends only through its own end function: hiding one form
    // before the next is shown must not quit it.
    QApplication::setQuitOnLastWindowClosed(false);

    fsf::forms::WalkOptions options;
    options.program_dir =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
    options.library_file = arguments.library;
    fsf::forms::QtWalk walk(std::move(options));
    walk.start();
    return QApplication::exec();
}
