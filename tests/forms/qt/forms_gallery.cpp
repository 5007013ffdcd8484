// Opens the program's walk at one form, the result forms after a real
// calculation with the stand-in library, and leaves it on the screen: the
// screenshot script takes the picture of each form from a real X server.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "calculation_library.h"
#include "named_control.h"
#include "qt_walk.h"
#include "scratch_directory.h"

using fsf::forms::FormId;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s In_1|In_2|In_3|In_4|Wait|Output_P|Output_L\n", argv[0]);
        return 2;
    }
    const std::string which = argv[1];
    const fsf::test::ScratchDirectory dir("gallery");
    // The border line of the stand-in beside the program, named by PATH.DAT,
    // so that the start-up asks nothing and the line modes find their line.
    const std::filesystem::path program_dir = dir.path();
    std::filesystem::create_directories(program_dir / "border");
    std::filesystem::copy_file(BORDER_DATA_DIR "/border.xyz",
                               program_dir / "border" / "border.xyz");
    {
        std::ofstream path_dat(program_dir / "PATH.DAT", std::ios::binary);
        const std::string here = program_dir.string();
        path_dat << "TOPO=" << here << "/topo\r\nBORDER=" << here << "/border\r\nMORPHO=" << here
                 << "/morpho\r\n";
    }
    fsf::RecordingMessages messages;
    // The results come from a real calculation with the stand-in.
    fsf::SharedLibrary library = fsf::SharedLibrary::at_path(STAND_IN_LIBRARY);

    fsf::forms::WalkOptions options;
    options.program_dir = program_dir;
    options.library = &library;
    options.messages = &messages;
    options.end_program = [] { QCoreApplication::exit(0); };
    fsf::forms::QtWalk walk(std::move(options));
    walk.start();

    auto click = [&](FormId f, const char* name) {
        walk.form(f)->control_as<QAbstractButton>(fsf::test::named(name))->click();
    };
    auto type = [&](FormId f, const char* name, const char* text) {
        walk.form(f)
            ->control_as<QLineEdit>(fsf::test::named(name))
            ->setText(QString::fromLatin1(text));
    };
    const bool line = which == "In_3" || which == "Output_L";
    if (which != "In_1") {
        if (line) click(FormId::In_1, "Option10");
        click(FormId::In_1, "PB_CONTINUE");
    }
    if (which == "In_2") {
        type(FormId::In_2, "LONG_D", "10");
        type(FormId::In_2, "E_W", "E");
    }
    if (which != "In_1" && which != "In_2") click(FormId::In_2, "PB_Continue");
    if (line) {
        // The stand-in's sample line, 12 km beyond it.
        type(FormId::In_3, "B_DIST", "12");
        type(FormId::In_3, "C_FR", "D");
        type(FormId::In_3, "C_TO", "XYZ");
    } else if (which == "Output_P") {
        // A receiver more than 1000 km away: the library's error sentence
        // stands beside the distance it found.
        type(FormId::In_4, "LAT_D", "62");
    }
    if (which == "Wait" || which.rfind("Output", 0) == 0) {
        click(line ? FormId::In_3 : FormId::In_4, line ? "Do_It" : "DoIt");
        // Wait stays on the screen when its tick is held back.
        if (which == "Wait") walk.timer1()->stop();
    }
    for (const std::string& m : messages.texts) std::fprintf(stderr, "message: %s\n", m.c_str());
    return QApplication::exec();
}
