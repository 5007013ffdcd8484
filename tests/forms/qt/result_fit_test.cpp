// The result forms with their longest realistic texts: every text whole
// inside its visible rectangle, at the form's size, and on its caption's
// line.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "caption_fit.h"
#include "form.h"
#include "form_layouts.h"
#include "named_control.h"
#include "patience.h"
#include "qt_adapters.h"
#include "result_messages.h"
#include "result_texts.h"

using fsf::forms::Form;
using fsf::forms::FormId;

namespace {

// Every error value that has a sentence of its own, and one of the range of
// the terrain-height sentence.
const int kErrorValues[] = {36,   37,   1000, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
                            1010, 1011, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1021, 1022,
                            1023, 1024, 1025, 1026, 1027, 1028, 1029, 1031, 1032, 3000};

// The information codes with the longest texts first.
std::vector<int> longest_information_first() {
    std::vector<int> codes;
    for (int n = 1; n <= 27; ++n) codes.push_back(n);
    auto length = [](int n) {
        std::string t;
        Interface_to_ZIVIZ_O6_DLL::Info_Message(n, t);
        return t.size();
    };
    std::stable_sort(codes.begin(), codes.end(),
                     [&](int a, int b) { return length(a) > length(b); });
    return codes;
}

// Results with the widest value of every control: the longest information
// texts flagged, five-digit distances, negative values of every picture.
fsf::CalculationResults longest_results(bool line, int err_value, int first_info) {
    fsf::CalculationResults r;
    r.INTSTR.assign(459, ' ');
    const std::string area = std::string("SI1.00") + "      " + "016E2200" + "48N1000" +
                             "010E0000" + "50N0000" + "179W5959" + "89S5959";
    r.INTSTR.replace(374, area.size(), area);
    r.INTSTR.replace(139, 3, "XYZ");  // a country code in each of the two fields
    const std::vector<int> codes = longest_information_first();
    for (std::size_t k = 0; k < 8; ++k) {
        const int n = codes[(static_cast<std::size_t>(first_info) + k) % codes.size()];
        r.INTSTR[431 + static_cast<std::size_t>(n) - 1] = 'T';
    }
    fsf::LibraryCells& c = r.cells;
    c.CMODE = line ? -8 : 9;
    c.ERR_VALUE = err_value;
    c.B_DIST = 99999;
    c.FS = c.FS_LINE = -999.99f;
    c.PERMFS = -999.99f;
    c.PROTM = -999.99f;
    c.PRT = -999.9f;
    c.D_TXRX = 99999.9;
    c.BORDIS = 9999.999;
    c.BORDIR = 359.99;
    c.H_TX_TDB = 99999;
    c.HEFF = -9999.9f;
    c.DH = -999.9f;
    c.CDH = -99.99f;
    return r;
}

// The top row of the text drawn inside `area` of `image`: the first row with
// a pixel of text colour (black or the values' blue), -1 where none.
int ink_top(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const bool blue = p.blue() > 150 && p.red() < 120 && p.green() < 120;
            if (blue || qGray(p.rgb()) < 110) return y;
        }
    }
    return -1;
}

// Where the text of a value control is drawn, in form co-ordinates.
QRect drawn_text(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return fm.boundingRect(label->contentsRect(), flags, label->text()).translated(w->pos());
    }
    auto* edit = qobject_cast<QLineEdit*>(w);
    const QRect contents = edit->contentsRect();
    QRect text(contents.topLeft(), QSize(fm.horizontalAdvance(edit->text()), fm.height()));
    if (edit->alignment() & Qt::AlignRight) text.moveRight(contents.right());
    return text.translated(w->pos());
}

QString text_of(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return {};
}

}  // namespace

class ResultFitTest : public QObject {
    Q_OBJECT
  private slots:
    void longest_texts_show_whole_at_the_forms_size_on_their_captions_line_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("err_value");
        QTest::addColumn<int>("first_info");
        int row = 0;
        for (FormId id : {FormId::Output_P, FormId::Output_L}) {
            for (int err : kErrorValues) {
                // The information lines take each text in turn across the rows.
                const int first_info = (row++ * 4) % 27;
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 error %2")
                        .arg(QString::fromStdString(std::string(fsf::forms::form_name(id))))
                        .arg(err)))
                    << int(id) << err << first_info;
            }
        }
    }
    void longest_texts_show_whole_at_the_forms_size_on_their_captions_line() {
        QFETCH(int, form);
        QFETCH(int, err_value);
        QFETCH(int, first_info);
        const FormId id = static_cast<FormId>(form);
        const auto& layout = fsf::forms::form_layout(id);
        Form f(layout, [] {});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f, forms_test::kPatienceMs));
        std::string ERR_LONG;
        const fsf::CalculationResults r =
            longest_results(id == FormId::Output_L, err_value, first_info);
        const fsf::ResultTexts texts = id == FormId::Output_L ? fsf::output_l_texts(r, ERR_LONG)
                                                              : fsf::output_p_texts(r, ERR_LONG);
        for (const auto& [control, text] : texts) {
            f.set_value_text(fsf::test::named(fsf::result_control_name(control)), text);
        }
        const QImage image = f.grab().toImage();

        for (const auto& [control, text] : texts) {
            const std::string name(fsf::result_control_name(control));
            const auto at =
                std::find_if(layout.controls.begin(), layout.controls.end(),
                             [&wanted = name](const auto& c) { return c.name() == wanted; });
            QVERIFY2(at != layout.controls.end(), name.c_str());
            const auto index = static_cast<std::size_t>(at - layout.controls.begin());
            QWidget* w = f.widgets()[index];
            const QString shown = text_of(w);
            QCOMPARE(shown, fsf::forms::from_latin1(text));
            if (shown.trimmed().isEmpty()) continue;
            const QString what = QString::fromStdString(name) + " '" + shown + "'";

            // At the form's own size.
            QVERIFY2(
                w->font().pointSizeF() == fsf::forms::kFormPointSize,
                qPrintable(what + QStringLiteral(" at %1 points").arg(w->font().pointSizeF())));
            // Whole inside the room its neighbours leave it.
            const fsf::forms::PixelRect room = fsf::forms::text_room(layout, index, 96.0);
            const QRect visible(room.left, room.top, room.width, room.height);
            const QRect drawn = drawn_text(w);
            QVERIFY2(visible.contains(drawn),
                     qPrintable(what + QStringLiteral(" drawn at %1,%2 %3x%4 outside %5,%6 %7x%8")
                                           .arg(drawn.x())
                                           .arg(drawn.y())
                                           .arg(drawn.width())
                                           .arg(drawn.height())
                                           .arg(visible.x())
                                           .arg(visible.y())
                                           .arg(visible.width())
                                           .arg(visible.height())));
            // On its caption's line: the two texts start within 2 pixels.
            if (at->label < 0) continue;
            QWidget* caption = f.widgets()[static_cast<std::size_t>(at->label)];
            // A caption that names a line of its own (the error sentence
            // below "Error value:") stands on another line.
            const QRect c = caption->geometry();
            const QRect v = w->geometry();
            if (std::min(c.bottom(), v.bottom()) - std::max(c.top(), v.top()) < 2) continue;
            const int value_top = ink_top(image, w->geometry());
            const int caption_top = ink_top(image, caption->geometry());
            QVERIFY2(value_top >= 0 && caption_top >= 0, qPrintable(what + " not drawn"));
            QVERIFY2(std::abs(value_top - caption_top) <= 2,
                     qPrintable(what + QStringLiteral(" starts at y=%1, its caption '%2' at y=%3")
                                           .arg(value_top)
                                           .arg(text_of(caption))
                                           .arg(caption_top)));
        }
    }

    // A value wider than its control: smaller, down to the smallest size of
    // a caption; past that its beginning and "…", the whole in the tooltip.
    // Never its end alone ("34567890.5" of a distance of -1234567890.5 km).
    void a_value_too_wide_shows_smaller_or_its_beginning_with_a_sign_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("from_results");
        // How the value shows: at the form's size, smaller, cut, or smaller
        // or cut as the installed family's widths have it.
        QTest::addColumn<QString>("shows");
        QTest::newRow("distance from the results")
            << QStringLiteral("D_TXT") << QStringLiteral("-1234567890.5") << true
            << QStringLiteral("smaller or cut");
        QTest::newRow("distance written")
            << QStringLiteral("D_TXT") << QStringLiteral("-1234567890123.5") << false
            << QStringLiteral("cut");
        QTest::newRow("field strength, right-aligned label")
            << QStringLiteral("PERMFS_TXT") << QStringLiteral("-1234567890123.5") << false
            << QStringLiteral("cut");
        QTest::newRow("co-ordinates box")
            << QStringLiteral("TX_N_TXT")
            << QStringLiteral("016E2200 48N1000 016E2200 48N1000 016E2200 48N1000 016E2200")
            << false << QStringLiteral("smaller");
        QTest::newRow("fits at the form's size")
            << QStringLiteral("D_TXT") << QStringLiteral("-12.5") << false
            << QStringLiteral("whole");
    }
    void a_value_too_wide_shows_smaller_or_its_beginning_with_a_sign() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, from_results);
        QFETCH(QString, shows);
        const auto& layout = fsf::forms::form_layout(FormId::Output_P);
        Form f(layout, [] {});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f, forms_test::kPatienceMs));
        const std::string control = name.toStdString();
        if (from_results) {
            fsf::CalculationResults r = longest_results(false, 0, 0);
            r.cells.D_TXRX = -1234567890.5;
            std::string ERR_LONG;
            for (const auto& [n, text] : fsf::output_p_texts(r, ERR_LONG))
                f.set_value_text(fsf::test::named(fsf::result_control_name(n)), text);
        } else {
            f.set_value_text(fsf::test::named(control), fsf::forms::to_latin1(value));
        }
        QWidget* w = f.control(fsf::test::named(control));
        QVERIFY(w);
        // The form keeps the whole value, however it is drawn.
        QCOMPARE(QString::fromStdString(f.value_text(fsf::test::named(control))), value);

        const QString shown = text_of(w);
        const QChar sign(0x2026);
        if (shown == value) {
            QCOMPARE(w->toolTip(), QString());
        } else {
            QVERIFY2(shown.endsWith(sign), qPrintable(shown));
            QVERIFY2(value.startsWith(shown.chopped(1)), qPrintable(shown));
            QVERIFY2(shown.size() > 1, qPrintable(shown));
            QCOMPARE(w->toolTip(), value);
            QCOMPARE(w->font().pointSizeF(), fsf::forms::kSmallestPointSize);
        }
        QVERIFY(w->font().pointSizeF() >= fsf::forms::kSmallestPointSize);
        const double size = w->font().pointSizeF();
        if (shows == QStringLiteral("whole")) QCOMPARE(size, fsf::forms::kFormPointSize);
        if (shows == QStringLiteral("whole") || shows == QStringLiteral("smaller"))
            QCOMPARE(shown, value);
        if (shows == QStringLiteral("smaller")) QVERIFY(size < fsf::forms::kFormPointSize);
        if (shows == QStringLiteral("cut")) QVERIFY(shown != value);
        // What is drawn stands inside the room the control's neighbours
        // leave it and, in a box, inside the box's margins.
        const QFontMetrics fm(w->font());
        const auto at = std::find_if(layout.controls.begin(), layout.controls.end(),
                                     [&](const auto& c) { return c.name() == control; });
        const fsf::forms::PixelRect room = fsf::forms::text_room(
            layout, static_cast<std::size_t>(at - layout.controls.begin()), 96.0);
        int room_width = room.width;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            room_width = std::min(room_width, edit->contentsRect().width() - 4);
            // The beginning in sight: nothing scrolled away to the left.
            QCOMPARE(edit->cursorPosition(), 0);
        }
        QVERIFY2(fm.horizontalAdvance(shown) <= room_width,
                 qPrintable(QStringLiteral("'%1' is %2 pixels wide in %3")
                                .arg(shown)
                                .arg(fm.horizontalAdvance(shown))
                                .arg(room_width)));
    }

    // A result box cut short holds the whole value while it has the
    // keyboard, for the user to read and select; the beginning and "…"
    // again when it loses it.
    void a_box_cut_short_holds_the_whole_value_while_it_has_the_keyboard() {
        Form f(fsf::forms::form_layout(FormId::Output_P), [] {});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f, forms_test::kPatienceMs));
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f, forms_test::kPatienceMs));
        const QString whole = QStringLiteral("-1234567890123.5");
        f.set_value_text(fsf::test::named("D_TXT"), fsf::forms::to_latin1(whole));
        auto* box = f.control_as<QLineEdit>(fsf::test::named("D_TXT"));
        const QString cut = box->text();
        QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
        box->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(box->text(), whole, forms_test::kPatienceMs);
        // Reached by Tab, the whole value is selected, ready to be copied.
        QCOMPARE(box->selectedText(), whole);
        f.control(fsf::test::named("PB_EXIT"))->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(box->text(), cut, forms_test::kPatienceMs);
        QCOMPARE(QString::fromStdString(f.value_text(fsf::test::named("D_TXT"))), whole);
    }
};

QTEST_MAIN(ResultFitTest)
#include "result_fit_test.moc"
