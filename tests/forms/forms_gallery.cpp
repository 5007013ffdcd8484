// Opens the program's walk at one form, with sample results from the chosen
// library, and leaves it on the screen: the screenshot script takes the
// picture of each form from a real X server.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "calculation_library.h"
#include "chosen_library.h"
#include "qt_walk.h"

using fsf::forms::FormId;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s In_1|In_2|In_3|In_4|Wait|Output_P|Output_L\n", argv[0]);
        return 2;
    }
    const std::string which = argv[1];
    QTemporaryDir dir;
    fsf::RecordingMessages messages;
    fsf::EntryLibrary library(&forms_test::chosen_entry);

    forms_test::Chosen& c = forms_test::chosen();
    c.ERR_VALUE = 0;
    c.FS = 52.456f;
    c.PERMFS = 42.0f;
    c.PROTM = -10.46f;
    c.PRT = 12.3f;
    c.FS_LINE = 38.25f;
    c.D_TXRX = 48.27;
    c.BORDIS = 12.345;
    c.BORDIR = 271.5;
    c.H_TX_TDB = 412;
    c.HEFF = 96.4f;
    c.DH = 55.0f;
    c.CDH = -2.35f;
    c.set_B_DIST = true;
    c.B_DIST = 12;
    // Version, line point, Tx and Rx as calculated; then the flags.
    c.output_area = std::string("SI1.00") + "      " + "016E220048N1000" + "010E000050N0000" +
                    "010E300050N3000";
    c.output_area.resize(432 - 375, ' ');
    c.flags_at_432 = "T   T      T";

    fsf::forms::WalkOptions options;
    options.program_dir = dir.path().toStdString();
    options.library = &library;
    options.messages = &messages;
    options.end_program = [] { QCoreApplication::exit(0); };
    fsf::forms::QtWalk walk(std::move(options));
    walk.start();

    auto click = [&](FormId f, const char* name) {
        walk.form(f)->control_as<QAbstractButton>(name)->click();
    };
    auto type = [&](FormId f, const char* name, const char* text) {
        walk.form(f)->control_as<QLineEdit>(name)->setText(QString::fromLatin1(text));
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
        type(FormId::In_3, "B_DIST", "12");
        type(FormId::In_3, "C_FR", "D");
        type(FormId::In_3, "C_TO", "A");
    }
    if (which == "Wait" || which.rfind("Output", 0) == 0) {
        click(line ? FormId::In_3 : FormId::In_4, line ? "Do_It" : "DoIt");
        // Wait stays on the screen when its tick is held back.
        if (which == "Wait") walk.timer1()->stop();
    }
    return QApplication::exec();
}
