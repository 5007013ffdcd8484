// The forms as built from their tables: captions exactly as the program
// shows them, twip geometry, placement on the screen, and every text whole
// and clear of every other control, at the forms' one size of type, with the
// toolkit's default font and with one a point larger.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>
#include <memory>

#include "caption_fit.h"
#include "form.h"
#include "form_layouts.h"
#include "named_control.h"
#include "patience.h"

using fsf::forms::Form;
using fsf::forms::FormId;
using fsf::forms::kAllForms;

namespace {

// A form as it is about to show for the first time: polished, its captions
// fitted.
std::unique_ptr<Form> build(FormId id) {
    // The callback handed to the form does nothing, as these tests look at a form alone, outside
    // any walk. Each call makes a new form, so no test sees changes left by another.
    auto f = std::make_unique<Form>(fsf::forms::form_layout(id), [] {});
    f->ensurePolished();
    return f;
}

// Where a control's text is drawn, in form coordinates, worked out from the
// widget as it stands: its font, alignment, wrapping and the style's
// contents rectangle.
QRect drawn_text(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A null rectangle means there is no text to place, and check_texts_fit skips it.
        if (label->text().isEmpty()) return {};
        // With TextWordWrap the rectangle returned by boundingRect covers all the lines as broken
        // at the label's width; without it the text is measured unbroken and may reach past the
        // label, which is what the caller wants to catch. Adding pos() turns widget coordinates
        // into those of the parent.
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return fm.boundingRect(label->contentsRect(), flags, label->text()).translated(w->pos());
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    // Text boxes end here with a null rectangle: their own text is not measured, but is_box makes
    // their whole area count as occupied for others.
    if (!button) return {};
    QStyleOptionButton opt;
    // Copies the widget's state, font metrics and palette into the option, which the style needs
    // to work out its rectangles.
    opt.initFrom(w);
    opt.rect = w->rect();
    // Must come before the push button case, since a radio button is a QAbstractButton too and its
    // text stands left-aligned beside the indicator, not centred.
    if (qobject_cast<QRadioButton*>(w)) {
        const QRect contents = w->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, w);
        const QRect indicator =
            w->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, w);
        const QRect text =
            fm.boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter, button->text());
        // The indicator counts as part of the text, so a neighbour that runs into the round mark
        // is caught as well.
        return text.united(indicator).translated(w->pos());
    }
    const QRect contents = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
    return fm.boundingRect(contents, Qt::AlignCenter, button->text()).translated(w->pos());
}

// Boxes and push buttons draw a frame over their whole rectangle, so they block all of it; labels
// and option buttons block only the part where their text is drawn, and their rectangles may
// overlap.
bool is_box(QWidget* w) { return qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w); }

// Every label, option and button: its text inside its own rectangle and the
// form, and clear of every other control's text and of every box.
void check_texts_fit(Form& f) {
    // Compares each text with every other control, in form coordinates. The first failed check
    // returns from this function, so one run reports one fault per form.
    const auto& widgets = f.widgets();
    for (QWidget* w : widgets) {
        const QRect text = drawn_text(w);
        if (text.isNull()) continue;
        const QString what =
            f.objectName() + " \"" +
            (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                      : qobject_cast<QAbstractButton*>(w)->text()) +
            "\"";
        // Both rectangles are in the form's coordinates here: geometry() is relative to the parent
        // and drawn_text has already been translated.
        QVERIFY2(w->geometry().contains(text), qPrintable(what + " is cut off by its rectangle"));
        // One size of type per form: the forms' own, whatever the desktop's
        // font; only Wait's alarm line is larger.
        const double size = w->font().pointSizeF();
        const bool alarm = f.id() == FormId::Wait;
        // The sizes are compared exactly, without tolerance, so a form that picked up the
        // application's font size, for instance one point larger, fails here.
        QVERIFY2(size == (alarm ? 18.0 : fsf::forms::kFormPointSize),
                 qPrintable(what + QStringLiteral(" at %1 points").arg(size)));
        // A label breaks into lines only where one line cannot hold it.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            // Measures the caption as one line. If it advances 200 pixels in a label 250 wide,
            // wrapping was not needed and the check fails; at 300 pixels it passes.
            const QFontMetrics fm(label->font());
            QVERIFY2(fm.horizontalAdvance(label->text()) > label->contentsRect().width(),
                     qPrintable(what + " is wrapped although one line holds it"));
        }
        // Needed besides the check against the widget's own rectangle, because a control may
        // itself reach beyond the form's edge.
        QVERIFY2(f.rect().contains(text), qPrintable(what + " is cut off by the form"));
        for (QWidget* other : widgets) {
            if (other == w) continue;
            // A null result here is an empty label, which takes up no room.
            const QRect occupied = is_box(other) ? other->geometry() : drawn_text(other);
            if (occupied.isNull()) continue;
            // Rectangles that merely touch pass; intersects is true only when they share at least
            // one pixel.
            QVERIFY2(!text.intersects(occupied),
                     qPrintable(what + " runs into " + other->objectName() + " " +
                                (qobject_cast<QLabel*>(other) ? qobject_cast<QLabel*>(other)->text()
                                                              : QString())));
        }
    }
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table; the test then runs once per row. Column names and types given to
// addColumn must match the QFETCH lines. Forms travel through the tables as int and are cast back
// to FormId.
class LayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void captions_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");  // object name; or the form's own caption when empty
        // Raw Latin-1 bytes, one per character, so that a micro sign is written as \xB5 whatever
        // the encoding of this source.
        QTest::addColumn<QByteArray>("latin1");
        const int in1 = int(FormId::In_1), in2 = int(FormId::In_2), in3 = int(FormId::In_3),
                  in4 = int(FormId::In_4), op = int(FormId::Output_P), ol = int(FormId::Output_L);
        QTest::newRow("In_1 title") << in1 << "" << QByteArray("Mode of calculation");
        QTest::newRow("In_2 title") << in2 << "" << QByteArray("Transmitter data");
        QTest::newRow("In_3 title keeps its blank")
            << in3 << "" << QByteArray("Line data and additional input ");
        QTest::newRow("In_4 title") << in4 << "" << QByteArray("Receiver- and additional data");
        QTest::newRow("Wait title") << int(FormId::Wait) << "" << QByteArray("Calculation");
        QTest::newRow("Output_P title") << op << "" << QByteArray("Results");
        QTest::newRow("Output_L title") << ol << "" << QByteArray("Results");
        QTest::newRow("pevious") << in1 << "Last_Inp"
                                 << QByteArray("Insert values from pevious input");
        // The escape ends before the V, which is not a hexadecimal digit, so the bytes are B5
        // followed by V/m.
        QTest::newRow("micro sign")
            << in1 << "Option3"
            << QByteArray("6   GSM 1800 - GSM 1800 ML calculations (10% time, Ep = 42 dB\xB5V/m)");
        QTest::newRow("two blanks after 9") << in1 << "Option18" << QByteArray("9  UMTS / IMT2000");
        QTest::newRow("10 % time")
            << in1 << "Option7"
            << QByteArray("2   GSM 900 - TACS calculations (10 % time, Ep = 32 dB\xB5V/m)");
        QTest::newRow("Option16")
            << in1 << "Option16"
            << QByteArray(
                   "-7  380 - 400 MHz emergency / security services point to coordination "
                   "line calculations");
        QTest::newRow("Continue") << in1 << "PB_CONTINUE" << QByteArray("Continue");
        QTest::newRow("In_3 start") << in3 << "Do_It" << QByteArray("Start calculation");
        QTest::newRow("In_4 start") << in4 << "DoIt" << QByteArray("Start calculation");
    }
    void captions() {
        QFETCH(int, form);
        QFETCH(QString, name);
        QFETCH(QByteArray, latin1);
        auto f = build(static_cast<FormId>(form));
        // Every Latin-1 byte becomes the code point of the same value, so the comparison is
        // character for character: odd spellings, double blanks and trailing blanks all count.
        const QString expected = QString::fromLatin1(latin1);
        if (name.isEmpty()) {
            QCOMPARE(f->windowTitle(), expected);
        } else {
            auto* b = f->control_as<QAbstractButton>(fsf::test::named(name.toStdString()));
            QVERIFY(b);
            QCOMPARE(b->text(), expected);
        }
        // Makes sure the byte arrived as U+00B5 and not as some other character that looks like
        // it, such as the Greek letter mu.
        if (latin1.contains('\xB5')) QVERIFY(expected.contains(QChar(0x00B5)));
    }

    // Fixed captions without a name, found by their text.
    void label_captions_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("latin1");
        QTest::newRow("vertival") << int(FormId::In_2) << QByteArray("Tx vertival antenna type:");
        QTest::newRow("Rx vertival")
            << int(FormId::In_4) << QByteArray("Rx vertival antenna type:");
        QTest::newRow("Vesion P") << int(FormId::Output_P)
                                  << QByteArray("Vesion number of the QEV subroutine:");
        QTest::newRow("Vesion L") << int(FormId::Output_L)
                                  << QByteArray("Vesion number of the QEV subroutine:");
        QTest::newRow("two blanks before the parenthesis")
            << int(FormId::Output_L) << QByteArray("Eff. TX - antenna height  (ITU_R):");
        QTest::newRow("Wait") << int(FormId::Wait)
                              << QByteArray("Calculation  ....Please wait....");
        QTest::newRow("Agreement :")
            << int(FormId::In_3)
            << QByteArray(
                   "Input value of permissible field strength (if blank, value is taken from "
                   "Vienna Agreement :");
        QTest::newRow("unit") << int(FormId::In_4) << QByteArray("dB\xB5V/m");
        QTest::newRow("degrees") << int(FormId::In_2) << QByteArray("\xB0");
        QTest::newRow("Deygout") << int(FormId::In_4)
                                 << QByteArray("Deygout-methode allowed (Y / N):");
    }
    void label_captions() {
        QFETCH(int, form);
        QFETCH(QByteArray, latin1);
        auto f = build(static_cast<FormId>(form));
        int found = 0;
        // Each match adds one. At least one is required and more are accepted, since a short
        // caption such as a unit may stand on a form several times.
        for (QLabel* l : f->findChildren<QLabel*>())
            found += l->text() == QString::fromLatin1(latin1);
        QVERIFY2(found >= 1, latin1.constData());
    }

    void twips_become_pixels_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        // Position and size at 96 dpi; a left edge of 584 pixels stands for 8760 twips.
        QTest::addColumn<QRect>("at96dpi");
        // 15 twips are one pixel at 96 dpi.
        QTest::newRow("In_1 Continue")
            << int(FormId::In_1) << "PB_CONTINUE" << QRect(584, 496, 81, 33);
        QTest::newRow("In_1 Option18") << int(FormId::In_1) << "Option18" << QRect(141, 8, 457, 33);
        QTest::newRow("In_2 H_TX") << int(FormId::In_2) << "H_TX" << QRect(408, 104, 57, 25);
        QTest::newRow("In_2 TX_HANT") << int(FormId::In_2) << "TX_HANT" << QRect(104, 128, 49, 27);
        QTest::newRow("In_3 B_DIST") << int(FormId::In_3) << "B_DIST" << QRect(312, 64, 49, 25);
        QTest::newRow("In_4 I_CFD") << int(FormId::In_4) << "I_CFD" << QRect(496, 480, 33, 25);
        QTest::newRow("Output_P INFO_TXT3")
            << int(FormId::Output_P) << "INFO_TXT3" << QRect(8, 313, 777, 25);
        QTest::newRow("Output_L TX_N_TXT")
            << int(FormId::Output_L) << "TX_N_TXT" << QRect(488, 184, 241, 25);
    }
    void twips_become_pixels() {
        QFETCH(int, form);
        QFETCH(QString, name);
        QFETCH(QRect, at96dpi);
        // The expected values are scaled to the screen the test runs on, so the table holds for
        // any resolution. At 120 dpi the factor is 1.25, and x = 584 becomes 730.
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        auto f = build(static_cast<FormId>(form));
        const auto scaled = [dpi](int v) { return qRound(v * dpi / 96.0); };
        QWidget* w = f->control(fsf::test::named(name.toStdString()));
        QVERIFY(w);
        QCOMPARE(w->geometry().topLeft(), QPoint(scaled(at96dpi.x()), scaled(at96dpi.y())));
        // The corner must match exactly, but the size may be one pixel off either way: a width of
        // 81 at 120 dpi scales to 101.25, rounds to 101, and 100 to 102 pass.
        QVERIFY(qAbs(w->width() - scaled(at96dpi.width())) <= 1);
        QVERIFY(qAbs(w->height() - scaled(at96dpi.height())) <= 1);
    }

    void client_areas_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QSize>("at96dpi");
        QTest::newRow("In_1") << int(FormId::In_1) << QSize(711, 546);
        QTest::newRow("In_2") << int(FormId::In_2) << QSize(488, 478);
        QTest::newRow("In_3") << int(FormId::In_3) << QSize(587, 392);
        QTest::newRow("In_4") << int(FormId::In_4) << QSize(571, 549);
        QTest::newRow("Wait") << int(FormId::Wait) << QSize(427, 229);
        QTest::newRow("Output_P") << int(FormId::Output_P) << QSize(775, 500);
        QTest::newRow("Output_L") << int(FormId::Output_L) << QSize(760, 536);
    }
    void client_areas() {
        QFETCH(int, form);
        QFETCH(QSize, at96dpi);
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        auto f = build(static_cast<FormId>(form));
        // size() leaves out the window frame, so this is the client area. At 120 dpi 711 by 546
        // gives 888.75 and 682.5, which qRound turns into 889 by 683.
        QCOMPARE(f->size(),
                 QSize(qRound(at96dpi.width() * dpi / 96), qRound(at96dpi.height() * dpi / 96)));
    }

    void placement_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("form");
        QTest::addColumn<QPoint>("at");
        // Half the space left over on each side: (1280 - 711) / 2 = 284.5, cut to 284, and (1024 -
        // 546) / 2 = 239.
        QTest::newRow("centred") << QRect(0, 0, 1280, 1024) << QSize(711, 546) << QPoint(284, 239);
        // The screen's own origin is added: 100 + (800 - 400) / 2 = 300 and 50 + (600 - 200) / 2 =
        // 250.
        QTest::newRow("centred on an offset screen")
            << QRect(100, 50, 800, 600) << QSize(400, 200) << QPoint(300, 250);
        // One side too large moves both coordinates to the corner. The height of 400 would fit
        // into 480 and centre at 40, yet 0 is expected.
        QTest::newRow("too wide: top left")
            << QRect(0, 0, 640, 480) << QSize(711, 400) << QPoint(0, 0);
        // The corner is that of the screen given, not 0, 0. The width would fit here, but the
        // excess height alone decides.
        QTest::newRow("too high: top left")
            << QRect(10, 20, 800, 480) << QSize(711, 546) << QPoint(10, 20);
        QTest::newRow("exactly the screen")
            << QRect(0, 0, 711, 546) << QSize(711, 546) << QPoint(0, 0);
    }
    void placement() {
        QFETCH(QRect, screen);
        QFETCH(QSize, form);
        QFETCH(QPoint, at);
        // Called on the class with plain rectangles, so screens of any size can be tried without
        // having them.
        QCOMPARE(Form::placement(screen, form), at);
    }

    void shown_forms_open_centred() {
        auto f = build(FormId::In_3);
        f->show_placed();
        // The window system places and frames the window in its own time, so the position is read
        // only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(f.get(), forms_test::kPatienceMs));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame is included on the form's side and panels are excluded on the screen's side;
        // two pixels either way allow for rounding.
        QVERIFY(qAbs(f->frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(f->frameGeometry().center().y() - screen.center().y()) <= 2);
    }

    void wait_has_its_red_18_point_label_only() {
        auto f = build(FormId::Wait);
        const auto widgets = f->widgets();
        // This count must hold before front() is used, and a failed QCOMPARE leaves the test here.
        QCOMPARE(widgets.size(), std::size_t(1));
        auto* label = qobject_cast<QLabel*>(widgets.front());
        QVERIFY(label);
        QCOMPARE(label->font().pointSizeF(), 18.0);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(f->findChildren<QAbstractButton*>().isEmpty());
        QVERIFY(f->findChildren<QLineEdit*>().isEmpty());
    }

    // Each text box is announced by the label of its row.
    void boxes_are_named_by_their_row_label_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("H_TX") << int(FormId::In_2) << "H_TX"
                              << QByteArray(
                                     "Tx height above sea level (if known, else height is "
                                     "taken from terrain database):");
        // The nearest caption is the right one even where a row holds several boxes: LAT_M is
        // announced by its own word, not by the caption that opens the row.
        QTest::newRow("LAT_M") << int(FormId::In_2) << "LAT_M" << QByteArray("Minutes");
        QTest::newRow("LONG_D") << int(FormId::In_4) << "LONG_D"
                                << QByteArray("Longitude   Degrees");
        QTest::newRow("TX_AZ") << int(FormId::In_2) << "TX_AZ" << QByteArray("Azimuth:");
        QTest::newRow("C_TO") << int(FormId::In_3) << "C_TO"
                              << QByteArray("Country code to calculate to:");
        QTest::newRow("B_DIST") << int(FormId::In_3) << "B_DIST"
                                << QByteArray("Distance to the border line:");
        QTest::newRow("D_YN") << int(FormId::In_4) << "D_YN"
                              << QByteArray("Deygout-methode allowed (Y / N):");
        QTest::newRow("I_CFD") << int(FormId::In_4) << "I_CFD"
                               << QByteArray(
                                      "Input value for correction factor according frequency "
                                      "difference (if blank, value from Vienna Agreement):");
        QTest::newRow("RX_N_TXT") << int(FormId::Output_P) << "RX_N_TXT"
                                  << QByteArray("Calculated Rx co-ordinates:");
        QTest::newRow("D_TXT") << int(FormId::Output_P) << "D_TXT"
                               << QByteArray("Distance Tx - Rx:");
    }
    void boxes_are_named_by_their_row_label() {
        QFETCH(int, form);
        QFETCH(QString, box);
        QFETCH(QByteArray, label);
        auto f = build(static_cast<FormId>(form));
        f->show();
        QWidget* w = f->control(fsf::test::named(box.toStdString()));
        QVERIFY(w);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        // The accessible name is what a screen reader speaks, and it must equal the label's
        // caption in full, including its double blanks and colon.
        QCOMPARE(a->text(QAccessible::Name), QString::fromLatin1(label));
        // The label is related to its box as its label, and no mnemonic
        // came with it.
        bool labelled = false;
        // Asks for the objects that act as label of this box. A matching name alone could have
        // been set as plain text on the box; this requires a real link to the label.
        for (const auto& [other, relation] : a->relations(QAccessible::Label)) {
            labelled = labelled || other->text(QAccessible::Name) == QString::fromLatin1(label);
        }
        QVERIFY(labelled);
        QVERIFY(!QString::fromLatin1(label).contains('&'));
    }

    // Every text box of every form is announced by a label of the form.
    void every_box_has_a_label() {
        for (FormId id : kAllForms) {
            auto f = build(id);
            QStringList captions;
            for (QLabel* l : f->findChildren<QLabel*>()) captions << l->text();
            for (QLineEdit* e : f->findChildren<QLineEdit*>()) {
                const QString name =
                    QAccessible::queryAccessibleInterface(e)->text(QAccessible::Name);
                // The name must equal one of the form's captions exactly. This covers boxes that
                // the table above does not list, but not whether the label chosen is the one of
                // the right row.
                QVERIFY2(!name.isEmpty() && captions.contains(name),
                         qPrintable(f->objectName() + "." + e->objectName() + ": " + name));
            }
        }
    }

    void texts_fit_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("larger");
        for (FormId id : kAllForms) {
            // The name is handed over with its length, so it need not end in a null byte.
            const QByteArray name(fsf::forms::form_name(id).data(),
                                  qsizetype(fsf::forms::form_name(id).size()));
            QTest::newRow(name + " default font") << int(id) << 0;
            QTest::newRow(name + " one point larger") << int(id) << 1;
        }
    }
    void texts_fit() {
        QFETCH(int, form);
        QFETCH(int, larger);
        // The application font is shared by the whole process. It is changed only while the form
        // is built and put back before the checks, so the next row starts from the same default.
        const QFont before = QApplication::font();
        QFont f = before;
        f.setPointSizeF(before.pointSizeF() + larger);
        QApplication::setFont(f);
        auto built = build(static_cast<FormId>(form));
        QApplication::setFont(before);
        // The size expected is the same in both rows: with a default of 9 points the form is built
        // under 10, yet its texts must still stand at kFormPointSize.
        check_texts_fit(*built);
    }
};

// Supplies a main that creates the QApplication and runs the slots. The moc output is included
// below because a Q_OBJECT class defined in a .cpp file needs its meta-object code compiled in the
// same file, after the class.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
