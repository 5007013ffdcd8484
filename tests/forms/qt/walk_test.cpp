// The walk through the forms, driven by key and mouse events on the real
// forms: which form follows which, Wait around the run, the ends of the
// program, the start-up state and the Tab orders.
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "file_bytes.h"
#include "journey.h"
#include "named_control.h"

using namespace forms_test;
using fsf::forms::FormId;

namespace {

// Notes the name before pressing Tab, so the starting control is the first entry and the result
// has at most the given number of names. It ends early when the focus is on no widget.
std::vector<std::string> tab_walk(QWidget* start, int steps) {
    std::vector<std::string> names;
    QWidget* w = start;
    for (int i = 0; i < steps && w; ++i) {
        names.push_back(w->objectName().toStdString());
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    return names;
}

// Turns the names into the list type of the expected order, so that QCOMPARE can point at the
// first entry that differs.
QStringList to_list(const std::vector<std::string>& v) {
    QStringList l;
    for (const auto& s : v) l << QString::fromStdString(s);
    return l;
}

}  // namespace

// Each test builds its own Journey and walks from In_1 to the form it needs. j.form(id) is null
// until a form has been created, so the tests can tell a form that was never made from one that
// exists but is hidden.
class WalkTest : public QObject {
    Q_OBJECT
  private slots:
    // Follows a negative mode through the whole walk. What is true only for a moment, during the
    // library call or as the result form appears, is noted by callbacks and checked after the run.
    void line_mode_leads_through_In_3_and_Wait_to_Output_L() {
        Journey j;
        WindowLog log;
        // Both flags start with the value that would fail, so a callback that never ran cannot
        // pass for a good result.
        bool wait_visible_during_run = false;
        bool in_3_visible_during_run = true;
        chosen().on_call = [&] {
            wait_visible_during_run = j.visible(FormId::Wait);
            in_3_visible_during_run = j.visible(FormId::In_3);
        };
        bool wait_hidden_when_result_shown = false;
        bool result_empty_when_shown = false;
        // Looks at the forms at the moment Output_L appears: Wait must be gone already and FS_TXT
        // still empty, which means the values are written only after the form is shown.
        log.on_show = [&](QWidget* w) {
            if (w->objectName() != "Output_L") return;
            wait_hidden_when_result_shown = !j.visible(FormId::Wait);
            auto* fs = w->findChild<QLabel*>("FS_TXT");
            result_empty_when_shown = fs && fs->text().isEmpty();
        };

        QVERIFY(j.visible(FormId::In_1));
        j.click(FormId::In_1, "Option10");
        // The click itself sets the mode; Continue is not needed for it.
        QCOMPARE(j.walk->calculation_case().CMODE, -1);
        j.click(FormId::In_1, "PB_CONTINUE");
        QVERIFY(!j.visible(FormId::In_1));
        QVERIFY(j.visible(FormId::In_2));
        // The coordinate field holds eight characters of longitude and then the latitude, so its
        // degrees are at index 8. The single digit "5" is stored with a leading zero as "05".
        j.type(FormId::In_2, "LAT_D", "5");
        QCOMPARE(j.walk->calculation_case().get(fsf::Field::TX_COORD).substr(8, 2),
                 std::string("05"));
        j.click(FormId::In_2, "PB_Continue");
        QVERIFY(!j.visible(FormId::In_2));
        QVERIFY(j.visible(FormId::In_3));
        // Asked of the form directly, as In_4 exists from the start-up on and must merely stay
        // hidden.
        QVERIFY(!j.form(FormId::In_4)->isVisible());
        j.type(FormId::In_3, "B_DIST", "12");

        j.click(FormId::In_3, "Do_It");
        // In this order: the form hidden, Wait shown, the timer armed; the
        // run itself comes on the tick.
        QVERIFY(!j.visible(FormId::In_3));
        // These checks hold only until the timer fires, so they have to stand before the waiting
        // macro below, which lets events run.
        QVERIFY(j.visible(FormId::Wait));
        QVERIFY(j.walk->timer1() && j.walk->timer1()->isActive());
        QCOMPARE(j.walk->timer1()->interval(), 10);
        QVERIFY(j.walk->timer1()->isSingleShot());
        QCOMPARE(chosen().calls, 0);

        // Handles events while it waits, which is what lets timer1 fire and the run take place.
        QTRY_VERIFY_WITH_TIMEOUT(j.visible(FormId::Output_L), kPatienceMs);
        QCOMPARE(chosen().calls, 1);
        QVERIFY(wait_visible_during_run);
        QVERIFY(!in_3_visible_during_run);
        QVERIFY(wait_hidden_when_result_shown);
        QVERIFY(result_empty_when_shown);
        QVERIFY(!j.visible(FormId::Wait));
        // The form for the other kind of mode must not even have been created.
        QVERIFY(!j.form(FormId::Output_P));
        QVERIFY(!j.walk->timer1()->isActive());
        QCOMPARE(
            j.form(FormId::Output_L)->control_as<QLabel>(fsf::test::named("Cmode_TXT"))->text(),
            QString("-1"));
        // The run leaves Last_input.txt behind; every_exit_ends_the_program relies on this to tell
        // whether a run took place.
        QVERIFY(std::filesystem::exists(j.last_input()));
        QCOMPARE(j.ends, 0);
        // The log covers the whole walk, so it would also catch a form that was shown briefly and
        // hidden again.
        QVERIFY(!log.was_shown("In_4"));
        QVERIFY(!log.was_shown("Output_P"));
    }

    // Enter on the focused button presses it, as Space does.
    void enter_presses_the_focused_button() {
        Journey j;
        QWidget* start = j.control(FormId::In_1, "PB_CONTINUE");
        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(j.visible(FormId::In_2));
        // Key_Enter is the key of the number pad, Key_Return above the main one; both must press
        // the button.
        QTest::keyClick(j.control(FormId::In_2, "PB_Continue"), Qt::Key_Enter);
        QVERIFY(j.visible(FormId::In_4));
        // Enter in a box presses nothing.
        QTest::keyClick(j.edit(FormId::In_4, "RX_AZ"), Qt::Key_Return);
        QVERIFY(j.visible(FormId::In_4));
        // Wait is created when a run is asked for, so its absence shows that Return in the box did
        // not press DoIt.
        QVERIFY(!j.form(FormId::Wait));
    }

    void point_mode_leads_through_In_4_to_Output_P_with_In_3_never_visible() {
        Journey j;
        WindowLog log;
        bool wait_visible_during_run = false;
        // Runs inside the library call, the only time at which Wait can be seen to stand during
        // the calculation.
        chosen().on_call = [&] { wait_visible_during_run = j.visible(FormId::Wait); };
        bool wait_hidden_when_result_shown = false;
        log.on_show = [&](QWidget* w) {
            if (w->objectName() == "Output_P")
                wait_hidden_when_result_shown = !j.visible(FormId::Wait);
        };

        // Continue without touching the options: mode 0.
        j.click(FormId::In_1, "PB_CONTINUE");
        j.click(FormId::In_2, "PB_Continue");
        QVERIFY(j.visible(FormId::In_4));
        // In_3 is not created on the way through a point mode; it comes into being only with DoIt,
        // as the check further down shows.
        QVERIFY(!j.form(FormId::In_3));
        j.click(FormId::In_4, "DoIt");
        QVERIFY(!j.visible(FormId::In_4));
        QVERIFY(j.visible(FormId::Wait));
        // In_3 exists now, hidden, for its timer.
        QVERIFY(j.form(FormId::In_3));
        QVERIFY(!j.visible(FormId::In_3));
        QVERIFY(j.walk->timer1()->isActive());

        QTRY_VERIFY_WITH_TIMEOUT(j.visible(FormId::Output_P), kPatienceMs);
        QCOMPARE(chosen().calls, 1);
        QVERIFY(wait_visible_during_run);
        QVERIFY(wait_hidden_when_result_shown);
        // In_3 exists by now, so only the log can show that it never became visible on the way.
        QVERIFY(!log.was_shown("In_3"));
        QVERIFY(!log.was_shown("Output_L"));
        QCOMPARE(
            j.form(FormId::Output_P)->control_as<QLabel>(fsf::test::named("Cmode_TXT"))->text(),
            QString("0"));
    }

    // A distance of the library too wide for its box: the box shows its
    // beginning, smaller or cut with "…", never its end; the walk's form
    // keeps the whole for whatever reads the results.
    void a_distance_too_wide_for_its_box_keeps_its_beginning_and_the_whole() {
        Journey j;
        // With one decimal this comes out unchanged as "-1234567890.5", 13 characters, so the
        // whole and the shown text can be compared directly.
        chosen().D_TXRX = -1234567890.5;
        j.click(FormId::In_1, "PB_CONTINUE");
        j.click(FormId::In_2, "PB_Continue");
        j.click(FormId::In_4, "DoIt");
        QTRY_VERIFY_WITH_TIMEOUT(j.visible(FormId::Output_P), kPatienceMs);
        // The walk's own form is asked here, not the Qt box, as the box may hold a shortened text.
        QCOMPARE(j.walk->walk().form(FormId::Output_P)->value_text(fsf::test::named("D_TXT")),
                 std::string("-1234567890.5"));
        auto* box = j.form(FormId::Output_P)->control_as<QLineEdit>(fsf::test::named("D_TXT"));
        QVERIFY(box);
        const QString shown = box->text();
        const QString whole = QStringLiteral("-1234567890.5");
        // Whether the text fits depends on the fonts of the machine, so both outcomes pass: the
        // whole text, or a beginning of it followed by the character U+2026. chopped(1) takes that
        // character off before the comparison, and a cut text must have the whole as its tool tip.
        QVERIFY2(shown == whole || (shown.endsWith(QChar(0x2026)) &&
                                    whole.startsWith(shown.chopped(1)) && box->toolTip() == whole),
                 qPrintable(shown));
        // Measured with the box's current font, as the text may have been made smaller to fit. The
        // width to keep to is that of the contents less 4 pixels.
        QVERIFY(QFontMetrics(box->font()).horizontalAdvance(shown) <=
                box->contentsRect().width() - 4);
    }

    // The mode is tested again after the call: the library's CMODE decides.
    void result_form_follows_the_mode_the_library_left() {
        // The walk goes in with mode 0, through In_4, and the library leaves -2. Output_L must
        // follow, and Output_P must not be created, although the input came from the form for
        // points.
        Journey j;
        chosen().set_CMODE = true;
        chosen().CMODE = -2;
        j.click(FormId::In_1, "PB_CONTINUE");
        j.click(FormId::In_2, "PB_Continue");
        j.click(FormId::In_4, "DoIt");
        QTRY_VERIFY_WITH_TIMEOUT(j.visible(FormId::Output_L), kPatienceMs);
        QVERIFY(!j.form(FormId::Output_P));
    }

    void the_mode_changes_between_In_2_and_the_decision() {
        // The mode is read when In_2 is left, not when In_1 was.
        Journey j;
        j.click(FormId::In_1, "Option12");
        j.click(FormId::In_1, "PB_CONTINUE");
        // Option12 has set -3, which would lead to In_3. Writing 3 straight into the case while
        // In_2 is open must lead to In_4, so a mode remembered from In_1 would fail here.
        j.walk->calculation_case().CMODE = 3;
        j.click(FormId::In_2, "PB_Continue");
        QVERIFY(j.visible(FormId::In_4));
        QVERIFY(!j.form(FormId::In_3));
    }

    void every_option_sets_its_mode_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("mode");
        // The place in this array gives the mode, 9 - i: Option18 is 9, Option1 is 8, Option9 is 0
        // and Option17 is -8. The names must therefore keep this order, with Option18 in front.
        const char* names[] = {"Option18", "Option1",  "Option2",  "Option3",  "Option4",
                               "Option5",  "Option6",  "Option7",  "Option8",  "Option9",
                               "Option10", "Option11", "Option12", "Option13", "Option14",
                               "Option15", "Option16", "Option17"};
        for (int i = 0; i < 18; ++i) QTest::newRow(names[i]) << QString(names[i]) << 9 - i;
    }
    void every_option_sets_its_mode() {
        QFETCH(QString, option);
        QFETCH(int, mode);
        Journey j;
        // Start somewhere else, so that the click has something to change.
        j.click(FormId::In_1, mode == 5 ? "Option3" : "Option4");
        j.click(FormId::In_1, option.toLatin1().constData());
        QCOMPARE(j.walk->calculation_case().CMODE, mode);
        auto* clicked =
            j.form(FormId::In_1)->control_as<QRadioButton>(fsf::test::named(option.toStdString()));
        QVERIFY(clicked->isChecked());
        // Adds up the checked buttons of the whole group; a sum of 1 shows that the earlier choice
        // was released.
        int checked = 0;
        for (QAbstractButton* b : j.form(FormId::In_1)->options()->buttons())
            checked += b->isChecked();
        QCOMPARE(checked, 1);
    }

    void the_last_of_several_clicks_decides() {
        Journey j;
        // Goes from mode 9 to -8 and then to 4, so an earlier click that still had an effect would
        // show.
        j.click(FormId::In_1, "Option18");
        j.click(FormId::In_1, "Option17");
        j.click(FormId::In_1, "Option5");
        QCOMPARE(j.walk->calculation_case().CMODE, 4);
        // Clicking the selected one again changes nothing.
        j.click(FormId::In_1, "Option5");
        QCOMPARE(j.walk->calculation_case().CMODE, 4);
    }

    void the_keyboard_moves_the_mode_too() {
        Journey j;
        auto* option9 = j.form(FormId::In_1)->control_as<QRadioButton>(fsf::test::named("Option9"));
        // The arrow key acts on the button that has the focus. Down from Option9, mode 0, selects
        // Option10, and the case must follow to -1 without any mouse click.
        option9->setFocus();
        QTest::keyClick(option9, Qt::Key_Down);
        QCOMPARE(j.walk->calculation_case().CMODE, -1);
    }

    void start_up_state() {
        Journey j;
        QVERIFY(j.visible(FormId::In_1));
        // The application has no focus widget until a window is active, so without this wait the
        // next line could use a null pointer.
        QVERIFY(QTest::qWaitForWindowActive(j.form(FormId::In_1), kPatienceMs));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("PB_CONTINUE"));
        QVERIFY(j.form(FormId::In_1)
                    ->control_as<QRadioButton>(fsf::test::named("Option9"))
                    ->isChecked());
        QCOMPARE(j.walk->calculation_case().CMODE, 0);
        // The case holds 0 although the D_YN box of In_4 shows "Y", as the loop below checks.
        QCOMPARE(j.walk->calculation_case().D_YN, 0);
        // In_4 exists, hidden, since its D_YN box was written; In_2 and In_3
        // are not yet created.
        QVERIFY(j.form(FormId::In_4));
        QVERIFY(!j.visible(FormId::In_4));
        QVERIFY(!j.form(FormId::In_2));
        QVERIFY(!j.form(FormId::In_3));

        for (FormId id : {FormId::In_2, FormId::In_3, FormId::In_4}) {
            // Hands out a form for each id, also for In_2 and In_3, which do not exist yet. The
            // checks that they are missing must therefore come before this loop.
            Form& f = j.walk->created(id);
            int boxes = 0;
            for (QLineEdit* e : f.findChildren<QLineEdit*>()) {
                ++boxes;
                // The only box with a text at the start is D_YN on In_4; a box of that name on
                // another form would have to be empty.
                const QString expected = id == FormId::In_4 && e->objectName() == "D_YN" ? "Y" : "";
                QVERIFY2(e->text() == expected, qPrintable(f.objectName() + "." + e->objectName()));
            }
            // Without this, a form on which no boxes were found would pass the loop unchecked.
            QVERIFY(boxes > 0);
        }
    }

    void recall_leaves_In_1_for_In_2() {
        Journey j;
        {
            // The inner block closes the stream, so that the file is completely written before
            // Last_Inp reads it.
            std::ofstream out(j.last_input(), std::ios::binary);
            // The first line starts with the mode, -3; the second holds the record in quotation
            // marks, here 15 characters of coordinate and 170 blanks.
            out << "-3,0,0,.1\r\n\"" << std::string("010E000050N0000") << std::string(170, ' ')
                << "\"\r\n";
        }
        // Sets mode 4 first, so that the -3 from the file has something to replace and the buttons
        // can be seen to stay on Option5.
        j.click(FormId::In_1, "Option5");
        j.click(FormId::In_1, "Last_Inp");
        QVERIFY(!j.visible(FormId::In_1));
        QVERIFY(j.visible(FormId::In_2));
        // The first three characters of the record, which shows that the recalled coordinate has
        // reached the boxes of In_2.
        QCOMPARE(j.edit(FormId::In_2, "LONG_D")->text(), QString("010"));
        QCOMPARE(j.walk->calculation_case().CMODE, -3);
        // The option buttons keep showing the clicked mode.
        QVERIFY(j.form(FormId::In_1)
                    ->control_as<QRadioButton>(fsf::test::named("Option5"))
                    ->isChecked());
        // The recalled mode also steers the walk: -3 leads to In_3, where the 4 of the clicked
        // option would have led to In_4.
        j.click(FormId::In_2, "PB_Continue");
        QVERIFY(j.visible(FormId::In_3));
    }

    void recall_without_a_file_stays_on_In_1() {
        Journey j;
        // Counted against the number so far, so that messages from the start-up do not disturb the
        // check.
        const auto before = j.messages.texts.size();
        j.click(FormId::In_1, "Last_Inp");
        QVERIFY(j.visible(FormId::In_1));
        QVERIFY(!j.form(FormId::In_2));
        QCOMPARE(j.messages.texts.size(), before + 1);
        QCOMPARE(j.ends, 0);
    }

    // Every Exit, Cancel and closing ends the program and writes nothing.
    void every_exit_ends_the_program_data() {
        QTest::addColumn<QString>("option");   // mode chosen on In_1
        QTest::addColumn<int>("form");         // where the end is asked for
        QTest::addColumn<QString>("control");  // empty: the form is closed
        // The column is declared as int, so the ids are stored as numbers here and turned back
        // into FormId in the test.
        const int in1 = int(FormId::In_1), in2 = int(FormId::In_2), in3 = int(FormId::In_3),
                  in4 = int(FormId::In_4), op = int(FormId::Output_P), ol = int(FormId::Output_L);
        QTest::newRow("In_1 Exit") << "Option9" << in1 << "PB_EXIT";
        QTest::newRow("In_1 closed") << "Option9" << in1 << "";
        QTest::newRow("In_2 Exit") << "Option9" << in2 << "PB_Exit";
        QTest::newRow("In_2 closed") << "Option9" << in2 << "";
        // In_3 and Output_L are reached only with a negative mode, hence Option10, mode -1, in
        // their rows; the other rows use Option9, mode 0.
        QTest::newRow("In_3 Cancel") << "Option10" << in3 << "Cancel";
        QTest::newRow("In_3 closed") << "Option10" << in3 << "";
        QTest::newRow("In_4 Cancel") << "Option9" << in4 << "Cancel";
        QTest::newRow("In_4 closed") << "Option9" << in4 << "";
        QTest::newRow("Output_P Exit") << "Option9" << op << "PB_EXIT";
        QTest::newRow("Output_P closed") << "Option9" << op << "";
        QTest::newRow("Output_L Exit") << "Option10" << ol << "PB_EXIT";
        QTest::newRow("Output_L closed") << "Option10" << ol << "";
    }
    void every_exit_ends_the_program() {
        QFETCH(QString, option);
        QFETCH(int, form);
        QFETCH(QString, control);
        const auto id = static_cast<FormId>(form);
        Journey j;
        WindowLog log;
        const QByteArray opt = option.toLatin1();
        // Walks just as far as the form in question: In_1 needs no step, In_2 one, the data forms
        // two, and the result forms a complete run.
        if (id != FormId::In_1) {
            j.click(FormId::In_1, opt.constData());
            j.click(FormId::In_1, "PB_CONTINUE");
        }
        if (id == FormId::In_3 || id == FormId::In_4) j.click(FormId::In_2, "PB_Continue");
        if (id == FormId::Output_P || id == FormId::Output_L) j.to_result_form_from_In_2();
        QVERIFY(j.visible(id));
        // Only the rows for the result forms have had a run by now. The file's existence and its
        // bytes are kept to compare with after the end.
        const bool ran = std::filesystem::exists(j.last_input());
        const std::string before = ran ? fsf::test::file_bytes(j.last_input()) : "";
        // The forms shown on the way here are forgotten, so the log holds only what the exit
        // itself causes.
        log.events.clear();

        if (control.isEmpty()) {
            j.form(id)->close();
        } else {
            j.click(id, control.toLatin1().constData());
        }
        // Exactly one end: closing a form must not report a second one. The end is only counted
        // here, so the walk can still be examined afterwards.
        QCOMPARE(j.ends, 1);
        // Nothing written, no form shown, no run started.
        QCOMPARE(std::filesystem::exists(j.last_input()), ran);
        if (ran) QCOMPARE(fsf::test::file_bytes(j.last_input()), before);
        // Looks through the event texts for " shown"; forms being hidden at the end are allowed.
        for (const auto& e : log.events) QVERIFY2(e.find(" shown") == std::string::npos, e.c_str());
        // A run starts only from timer1's shot: with the timer stopped and
        // every event already posted handled, no call can still come.
        QVERIFY(!j.walk->timer1() || !j.walk->timer1()->isActive());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!j.walk->timer1() || !j.walk->timer1()->isActive());
        // The run that led to a result form is the only one that may have been counted; the other
        // rows must have none.
        QCOMPARE(chosen().calls, ran ? 1 : 0);
    }

    // Typing over a selected text runs the box's check even where the text
    // comes out the same, as every edit of the user does; the program
    // writing the text a box already holds runs nothing. The Windows forms
    // keep the same rule.
    void the_same_text_typed_over_its_selection_runs_the_check() {
        Journey j;
        j.click(FormId::In_1, "PB_CONTINUE");
        QLineEdit* s_temp = j.edit(FormId::In_2, "S_TEMP");
        QVERIFY(s_temp);
        s_temp->setFocus();
        // "X" is neither of the two permitted letters, so the check gives a warning, but the
        // letter stays in the box.
        QTest::keyClicks(s_temp, "X");
        const std::size_t warned = j.messages.texts.size();
        // Has to come before the use of back() below, which needs at least one message.
        QVERIFY(warned > 0);
        QCOMPARE(QString::fromStdString(j.messages.texts.back()),
                 QString("Only 'W' or 'C' is permissible"));
        QCOMPARE(s_temp->text(), QString("X"));
        // With everything selected, the next key replaces the "X" by another "X". The text is the
        // same before and after, yet a second warning must come.
        s_temp->selectAll();
        QTest::keyClicks(s_temp, "X");
        QCOMPARE(j.messages.texts.size(), warned + 1);
        // The same text set by the program: the number of warnings must stay where it was.
        s_temp->setText("X");
        QCOMPARE(j.messages.texts.size(), warned + 1);
    }

    void closing_Wait_changes_nothing() {
        Journey j;
        j.click(FormId::In_1, "PB_CONTINUE");
        j.click(FormId::In_2, "PB_Continue");
        j.click(FormId::In_4, "DoIt");
        // Wait is closed while the timer is still armed. The form must refuse, staying visible
        // without ending the program, and the run must still come and lead to Output_P.
        j.form(FormId::Wait)->close();
        QCOMPARE(j.ends, 0);
        QVERIFY(j.visible(FormId::Wait));
        QTRY_VERIFY_WITH_TIMEOUT(j.visible(FormId::Output_P), kPatienceMs);
    }

    void tab_orders_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("order");
        // The order on In_1 is the three buttons, then Option1 to Option16 by number, then
        // Option18 before Option17. It is written by hand, so a control added to a form has to be
        // entered here in its place.
        QStringList in1{"PB_CONTINUE", "Last_Inp", "PB_EXIT"};
        for (int n = 1; n <= 16; ++n) in1 << QString("Option%1").arg(n);
        in1 << "Option18"
            << "Option17";
        QTest::newRow("In_1") << "Option9" << int(FormId::In_1) << in1;
        QTest::newRow("In_2") << "Option9" << int(FormId::In_2)
                              << QStringList{"LONG_D", "E_W",         "LONG_M", "LONG_S",  "LAT_D",
                                             "LAT_M",  "LAT_S",       "H_TX",   "TX_HANT", "TX_ATH",
                                             "TX_AZ",  "TX_ATV",      "TX_EL",  "TX_P",    "TX_EI",
                                             "TX_F",   "TX_FE",       "TX_C",   "DSEA_I",  "S_TEMP",
                                             "TX_SA",  "PB_Continue", "PB_Exit"};
        QTest::newRow("In_3") << "Option10" << int(FormId::In_3)
                              << QStringList{"B_DIST", "C_FR",  "C_TO",  "I_PFS",
                                             "I_MCR",  "Do_It", "Cancel"};
        QTest::newRow("In_4") << "Option9" << int(FormId::In_4)
                              << QStringList{"D_YN",   "LONG_D", "E_W",    "LONG_M", "LONG_S",
                                             "LAT_D",  "LAT_M",  "LAT_S",  "H_RX",   "RX_HANT",
                                             "RX_ATH", "RX_AZ",  "RX_ATV", "RX_EL",  "RX_F",
                                             "RX_FE",  "RX_GA",  "RX_EI",  "DOA_TX", "DOA_RX",
                                             "RX_SA",  "I_PFS",  "DP_L",   "I_CFD",  "DoIt",
                                             "Cancel"};
    }
    void tab_orders() {
        QFETCH(QString, option);
        QFETCH(int, form);
        QFETCH(QStringList, order);
        const auto id = static_cast<FormId>(form);
        Journey j;
        if (id != FormId::In_1) {
            j.click(FormId::In_1, option.toLatin1().constData());
            j.click(FormId::In_1, "PB_CONTINUE");
        }
        // In_3 and In_4 lie one step further than In_2; which of them opens depends on the mode of
        // the row's option.
        if (id != FormId::In_1 && id != FormId::In_2) j.click(FormId::In_2, "PB_Continue");
        QVERIFY(j.visible(id));
        // The walk starts from the focus widget, which exists only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(j.form(id), kPatienceMs));
        // The form opens with the focus on the first of its order; Tab from
        // the last comes round to the first again.
        QStringList walked = to_list(tab_walk(QApplication::focusWidget(), int(order.size()) + 1));
        QStringList expected = order;
        expected << order.front();
        QCOMPARE(walked, expected);
    }

    void a_run_failure_names_it_and_ends_without_a_result_form_data() {
        QTest::addColumn<bool>("library_missing");
        // Each row spoils one thing only, the library or the place for the file, so the message
        // can be tied to its cause.
        QTest::newRow("library missing") << true;
        QTest::newRow("Last_input.txt not writable") << false;
    }
    void a_run_failure_names_it_and_ends_without_a_result_form() {
        QFETCH(bool, library_missing);
        // Declared before the Journey, as is the library below, so that both are still there when
        // the Journey is destroyed.
        fsf::test::ScratchDirectory scratch("qt_run_failure");
        const std::filesystem::path root = scratch.path();
        // A program directory that is a plain file: nothing can be created in it.
        const std::filesystem::path blocked = root / "not_a_directory";
        // The stream is a temporary and closes at the end of the statement, so the plain file
        // exists before the Journey is given it as a directory.
        std::ofstream(blocked) << "x";
        // Making this object does not load anything that has to exist: the failure is expected
        // only when the run needs the library.
        auto missing = fsf::SharedLibrary::at_path(root / "no_such_library.so");
        // The null pointer and the empty path mean that the row does not replace that part.
        Journey j(library_missing ? static_cast<fsf::CalculationLibrary*>(&missing) : nullptr,
                  library_missing ? std::filesystem::path() : blocked);
        j.click(FormId::In_1, "PB_CONTINUE");
        j.click(FormId::In_2, "PB_Continue");
        const auto before = j.messages.texts.size();
        j.click(FormId::In_4, "DoIt");
        // Waits for the end itself, as no result form will appear to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(j.ends, 1, kPatienceMs);
        // One message for one failure, counted from just before DoIt; it has to name the file
        // concerned.
        QCOMPARE(j.messages.texts.size(), before + 1);
        const std::string failure = j.messages.texts.back();
        if (library_missing) {
            QVERIFY2(failure.find("no_such_library.so") != std::string::npos, failure.c_str());
        } else {
            QVERIFY2(failure.find("Last_input.txt") != std::string::npos, failure.c_str());
        }
        // Holds for both rows: a missing library cannot be called, and where Last_input.txt cannot
        // be written the run must stop before the call.
        QCOMPARE(chosen().calls, 0);
        QVERIFY(!j.form(FormId::Output_P));
        QVERIFY(!j.form(FormId::Output_L));
    }
};

QTEST_MAIN(WalkTest)
#include "walk_test.moc"
