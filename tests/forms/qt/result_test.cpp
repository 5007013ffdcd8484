// The result forms after a run with a library that answers with chosen
// values: what each value control of Output_P and Output_L shows.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "journey.h"
#include "named_control.h"
#include "result_messages.h"

using namespace forms_test;
using fsf::forms::FormId;

namespace {

// Fetches the sentence from the library interface itself, so the rows built on it check which code
// lands on which line and in what order, not the wording. The size is passed along, so the blanks
// of the text are kept: code 25 gives a single blank, which differs from an empty line.
QString info(int code) {
    std::string text;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(code, text);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Works as info does, for the long error texts; the row for 1024 takes its expected value from
// here.
QString error_text(int code) {
    std::string text;
    Interface_to_ZIVIZ_O6_DLL::Error_Message(code, text);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Flags "T" at the given record positions (432 to 458), blanks elsewhere.
std::string flags_at(std::initializer_list<int> positions, char flag = 'T') {
    // One character for each of the 27 positions: 432 is index 0, 436 is index 4 and 458 is index
    // 26. The index is not checked, so a position outside 432 to 458 would write outside the
    // string.
    std::string f(27, ' ');
    for (int p : positions) f[std::size_t(p - 432)] = flag;
    return f;
}

// Reads labels and edit boxes alike, since the result forms use both. With neither, it returns a
// text holding the control's name, so that the comparison fails and names the control.
QString value(const Journey& j, FormId form, const char* name) {
    QWidget* w = j.control(form, name);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return QStringLiteral("<no control %1>").arg(name);
}

QStringList info_lines(const Journey& j, FormId form, int lines) {
    QStringList l;
    for (int k = 1; k <= lines; ++k) {
        // The byte array from toLatin1 lives until the end of this statement, so the pointer into
        // it stays valid during the call.
        l << value(j, form, QStringLiteral("INFO_TXT%1").arg(k).toLatin1().constData());
    }
    return l;
}

}  // namespace

class ResultTest : public QObject {
    Q_OBJECT
  private slots:
    void point_to_point_values() {
        Journey j;
        Chosen& c = chosen();
        c.FS = 999.9f;
        c.PERMFS = 0;
        c.PROTM = -3.2f;
        c.PRT = 12.34f;
        c.D_TXRX = 48.25;
        // The area begins at position 375: six characters of version, six blanks, then three
        // coordinates of 15 characters at 387, 402 and 417. That makes 12 + 45 = 57 = 432 - 375,
        // so the resize below changes nothing here; it pads a shorter area, such as the one in
        // line_values.
        c.output_area = std::string("SI1.00") + std::string(6, ' ') + "016E220048N1000" +
                        "010E000050N0000" + "010E300050N3000";
        c.output_area.resize(432 - 375, ' ');
        j.to_result_form("Option9");
        QCOMPARE(value(j, FormId::Output_P, "Version_TXT"), QString("SI1.00"));
        QCOMPARE(value(j, FormId::Output_P, "Error_TXT"), QString("0"));
        QCOMPARE(value(j, FormId::Output_P, "Cmode_TXT"), QString("0"));
        // Without an error the long text is one blank, not empty.
        QCOMPARE(value(j, FormId::Output_P, "ERR_Long_TXT"), QString(" "));
        QCOMPARE(value(j, FormId::Output_P, "FS_TXT"), QString("999.90"));
        QCOMPARE(value(j, FormId::Output_P, "PERMFS_TXT"), QString("0.00"));
        QCOMPARE(value(j, FormId::Output_P, "PROTM_TXT"), QString("-3.20"));
        QCOMPARE(value(j, FormId::Output_P, "PRT_TXT"), QString("12.3"));
        // 48.25 is exact in binary, so this pins the tie: a half is rounded away from zero, where
        // rounding to even would give 48.2.
        QCOMPARE(value(j, FormId::Output_P, "D_TXT"), QString("48.3"));
        // Positions 402-409, one blank, 410-416.
        QCOMPARE(value(j, FormId::Output_P, "TX_N_TXT"), QString("010E0000 50N0000"));
        QCOMPARE(value(j, FormId::Output_P, "RX_N_TXT"), QString("010E3000 50N3000"));
        // No information flag is chosen in this test, so all eight lines must stay empty.
        QCOMPARE(info_lines(j, FormId::Output_P, 8), QStringList(8, QString()));
        // Nothing reads the boxes back; the user cannot type into them.
        QVERIFY(j.edit(FormId::Output_P, "TX_N_TXT")->isReadOnly());
    }

    void line_values() {
        Journey j;
        Chosen& c = chosen();
        c.set_CMODE = true;
        c.CMODE = -3;
        // The nearest float lies just below 38.245, yet 38.25 is expected below: the rounding has
        // to start from the decimal form of the number, not from its exact binary value.
        c.FS_LINE = 38.245f;
        c.BORDIS = 1.2345;
        c.BORDIR = 271.5;
        c.H_TX_TDB = -12;
        c.HEFF = 412.45f;
        c.DH = 55.0f;
        c.CDH = -2.354f;
        c.output_area =
            std::string("SI1.00") + std::string(6, ' ') + "016E220048N1000" + "010E000050N0000";
        // Only two coordinates are given, 42 characters in all; the resize fills the place of the
        // third with 15 blanks.
        c.output_area.resize(432 - 375, ' ');
        // Stops at the data form, because the two country boxes have to be filled before the run
        // starts from there.
        j.to_data_form("Option12");
        j.type(FormId::In_3, "C_FR", "d");
        j.type(FormId::In_3, "C_TO", "abc");
        j.to_result_form_from_data_form();
        QCOMPARE(value(j, FormId::Output_L, "Cmode_TXT"), QString("-3"));
        QCOMPARE(value(j, FormId::Output_L, "FS_TXT"), QString("38.25"));
        // The typed "d" comes out in upper case and padded with blanks to three characters; "abc"
        // already fills the width.
        QCOMPARE(value(j, FormId::Output_L, "LANDFR_TXT"), QString("D  "));
        QCOMPARE(value(j, FormId::Output_L, "LANDTO_TXT"), QString("ABC"));
        // Two blanks stand between longitude and latitude here, but one in TX_N_TXT below.
        QCOMPARE(value(j, FormId::Output_L, "BORCOO_TXT"), QString("016E2200  48N1000"));
        QCOMPARE(value(j, FormId::Output_L, "TX_N_TXT"), QString("010E0000 50N0000"));
        QCOMPARE(value(j, FormId::Output_L, "BORDIS_TXT"), QString("1.235"));
        QCOMPARE(value(j, FormId::Output_L, "BORDIR_TXT"), QString("271.50"));
        QCOMPARE(value(j, FormId::Output_L, "H_TX_TDB"), QString("-12"));
        QCOMPARE(value(j, FormId::Output_L, "HEFF_TXT"), QString("412.5"));
        QCOMPARE(value(j, FormId::Output_L, "DH_TXT"), QString("55.0"));
        QCOMPARE(value(j, FormId::Output_L, "CDH_TXT"), QString("-2.35"));
    }

    void error_values_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("long_text");
        QTest::newRow("no error") << 0 << QString(" ");
        // An error number without a text leaves the box empty, unlike number 0, which shows a
        // blank.
        QTest::newRow("1001 has no text") << 1001 << QString();
        QTest::newRow("1024") << 1024 << error_text(1024);
    }
    void error_values() {
        QFETCH(int, err);
        QFETCH(QString, long_text);
        Journey j;
        // Has to be set before to_result_form, which carries out the run that uses it.
        chosen().ERR_VALUE = err;
        j.to_result_form("Option9");
        QCOMPARE(value(j, FormId::Output_P, "Error_TXT"), QString::number(err));
        QCOMPARE(value(j, FormId::Output_P, "ERR_Long_TXT"), long_text);
    }

    void line_sentences_data() {
        QTest::addColumn<int>("b_dist");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("0") << 0 << QString("The calculation is performed on the borderline.");
        QTest::newRow("-5") << -5
                            << QString(
                                   "The calculation of the maximum crossborder range is "
                                   "performed.");
        // Both blanks before the 12 belong to the expected sentence.
        QTest::newRow("12") << 12 << QString("The calculation is performed on the  12 km line.");
    }
    void line_sentences() {
        QFETCH(int, b_dist);
        QFETCH(QString, sentence);
        Journey j;
        // Lets the library's B_DIST decide the sentence; nothing is typed into In_3. Option10 is
        // mode -1, so the result form is Output_L.
        chosen().set_B_DIST = true;
        chosen().B_DIST = b_dist;
        j.to_result_form("Option10");
        QCOMPARE(value(j, FormId::Output_L, "DISTBOR_TXT"), sentence);
    }

    void information_lines_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("shown");
        // Fills the list up with empty strings to the number of lines on the form, as info_lines
        // returns one entry for each control.
        const auto codes = [](std::initializer_list<int> cs, int lines) {
            QStringList l;
            for (int code : cs) l << info(code);
            while (l.size() < lines) l << QString();
            return l;
        };
        const auto flags = [](std::initializer_list<int> ps, char f = 'T') {
            return QString::fromStdString(flags_at(ps, f));
        };
        // A code is its position less 431, so 432, 436 and 458 give 1, 5 and 27. The sentences
        // close up on the first three lines, with no gaps for unset flags.
        QTest::newRow("432 436 458")
            << "Option9" << 8 << flags({432, 436, 458}) << codes({1, 5, 27}, 8);
        QTest::newRow("lower-case t is no flag")
            << "Option9" << 8 << flags({432, 440}, 't') << codes({}, 8);
        // Ten flags for eight lines: codes 9 and 10 are dropped without a sign.
        QTest::newRow("ten on Output_P")
            << "Option9" << 8 << flags({432, 433, 434, 435, 436, 437, 438, 439, 440, 441})
            << codes({1, 2, 3, 4, 5, 6, 7, 8}, 8);
        // Position 441 would be code 10, the fifth sentence on a form with four lines, and is
        // dropped.
        QTest::newRow("five on Output_L")
            << "Option10" << 4 << flags({433, 435, 437, 439, 441}) << codes({2, 4, 6, 8}, 4);
        // Code 25 has a text of one blank and still takes a line, so code 26 comes on the third
        // line, not the second.
        QTest::newRow("456 is a blank line")
            << "Option9" << 8 << flags({432, 456, 457}) << codes({1, 25, 26}, 8);
    }
    void information_lines() {
        QFETCH(QString, option);
        QFETCH(int, lines);
        QFETCH(QString, flags);
        QFETCH(QStringList, shown);
        Journey j;
        chosen().flags_at_432 = flags.toStdString();
        j.to_result_form(option.toLatin1().constData());
        // The number of lines tells the form: eight on Output_P, four on Output_L. A new row must
        // keep its option and its line count in step.
        const FormId form = lines == 8 ? FormId::Output_P : FormId::Output_L;
        QCOMPARE(info_lines(j, form, lines), shown);
        // Guards the row for 456: it shows a blank line only as long as the text of code 25 is a
        // single blank.
        QCOMPARE(info(25), QString(" "));
    }
};

QTEST_MAIN(ResultTest)
#include "result_test.moc"
