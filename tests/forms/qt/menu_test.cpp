// The menus on the Qt forms: a menu bar with its items and shortcuts on every
// form but Wait, the controls where the tables put them under it, Ctrl+C
// that copies the results where no box has a selection, and the dialogs the
// items open.
#include <QAction>
#include <QClipboard>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "file_bytes.h"
#include "journey.h"
#include "last_input_file.h"
#include "named_control.h"
#include "program_version.h"
#include "qt_menus.h"

using namespace forms_test;
using fsf::forms::FormId;
using fsf::forms::MenuCommand;

namespace {

constexpr FormId kFormsWithMenus[] = {FormId::In_1, FormId::In_2,     FormId::In_3,
                                      FormId::In_4, FormId::Output_P, FormId::Output_L};

// The menus as the bar shows them: "&File: &Open case… Ctrl+O, E&xit".
QStringList shown_menus(const Form& f) {
    QStringList out;
    for (QAction* top : f.menu_bar()->actions()) {
        QStringList items;
        for (QAction* a : top->menu()->actions()) {
            items << (a->shortcut().isEmpty()
                          ? a->text()
                          : a->text() + QLatin1Char(' ') + a->shortcut().toString());
        }
        out << top->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
    }
    return out;
}

// Runs `answer` on the modal dialog that the next step opens, once it is up.
void answer_next_dialog(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

}  // namespace

class MenuTest : public QObject {
    Q_OBJECT
  private slots:
    void each_form_but_wait_has_its_menus_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("menus");
        const QString help = QStringLiteral("&Help: &About");
        const QString dots = QString(QChar(0x2026));
        QTest::newRow("In_1") << int(FormId::In_1)
                              << QStringList{"&File: &Open case" + dots + " Ctrl+O, E&xit", help};
        for (FormId id : {FormId::In_2, FormId::In_3, FormId::In_4}) {
            QTest::newRow(fsf::forms::form_layout(id).name.c_str())
                << int(id) << QStringList{"&File: &Save case as" + dots + " Ctrl+S, E&xit", help};
        }
        for (FormId id : {FormId::Output_P, FormId::Output_L}) {
            QTest::newRow(fsf::forms::form_layout(id).name.c_str())
                << int(id)
                << QStringList{"&File: &Save case as" + dots +
                                   " Ctrl+S, &Copy results Ctrl+C, Save &results as" + dots +
                                   ", E&xit",
                               help};
        }
    }
    void each_form_but_wait_has_its_menus() {
        QFETCH(int, form);
        QFETCH(QStringList, menus);
        Journey j;
        Form& f = j.walk->created(static_cast<FormId>(form));
        QVERIFY(f.menu_bar());
        QCOMPARE(shown_menus(f), menus);
    }

    void wait_has_no_menu_bar() {
        Journey j;
        Form& wait = j.walk->created(FormId::Wait);
        QVERIFY(!wait.menu_bar());
        QVERIFY(wait.findChildren<QMenuBar*>().isEmpty());
        QCOMPARE(wait.client_top(), 0);
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        QCOMPARE(wait.height(),
                 fsf::forms::twips_to_pixels(fsf::forms::form_layout(FormId::Wait).height, dpi));
    }

    // The menu bar stands above the client area, which keeps its size: every
    // control is where the table puts it, counted from the client area's top.
    void controls_stay_at_their_table_positions() {
        Journey j;
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        for (FormId id : kFormsWithMenus) {
            Form& f = j.walk->created(id);
            const auto& layout = f.layout();
            const QString name = QString::fromStdString(layout.name);
            QVERIFY2(f.client_top() > 0, qPrintable(name));
            QCOMPARE(f.menu_bar()->geometry(), QRect(0, 0, f.width(), f.client_top()));
            QCOMPARE(f.size(),
                     QSize(fsf::forms::twips_to_pixels(layout.width, dpi),
                           fsf::forms::twips_to_pixels(layout.height, dpi) + f.client_top()));
            for (std::size_t i = 0; i < layout.controls.size(); ++i) {
                const QRect want = f.pixel_rect(layout.controls[i]).translated(0, f.client_top());
                QVERIFY2(f.widgets()[i]->geometry() == want,
                         qPrintable(name + " " + QString::number(i) + " " +
                                    f.widgets()[i]->objectName()));
            }
        }
    }

    void ctrl_c_copies_the_results_where_no_box_has_a_selection() {
        Journey j;
        j.to_result_form("Option9");
        Form* out = j.form(FormId::Output_P);
        out->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(out, kPatienceMs));
        QClipboard* clipboard = QGuiApplication::clipboard();

        // The focus on Exit: the whole results.
        clipboard->setText(QStringLiteral("before"));
        QWidget* exit = out->control(fsf::test::named("PB_EXIT"));
        exit->setFocus();
        QTest::keyClick(exit, Qt::Key_C, Qt::ControlModifier);
        const QString all = clipboard->text();
        QVERIFY2(all.startsWith(QStringLiteral("Results\nMode of calculation\t0 ")),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\nDistance Tx - Rx:\t")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("\nTransmitter data\n")), qPrintable(all));

        // A result box with the focus but no selection: the results again.
        auto* tx = j.edit(FormId::Output_P, "TX_N_TXT");
        tx->setFocus();
        tx->deselect();
        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(tx, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), all);

        // With a selection the box copies what is selected, as ever.
        tx->setSelection(0, 4);
        QTest::keyClick(tx, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), tx->text().left(4));
        QCOMPARE(j.ends, 0);
    }

    // Ctrl+S on a data form opens the save dialog in the cases folder beside
    // Last_input.txt; the file named there holds the case. A name is one
    // name, quotes and all, in the folder the dialog shows.
    void ctrl_s_saves_the_case_through_the_file_dialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << QStringLiteral("kept case");
        QTest::newRow("quoted word") << QStringLiteral("kept \"quoted\" case");
        QTest::newRow("quoted names") << QStringLiteral("\"one\" \"two\"");
    }
    void ctrl_s_saves_the_case_through_the_file_dialog() {
        QFETCH(QString, typed);
        Journey j;
        j.click(FormId::In_1, "PB_CONTINUE");
        Form* in_2 = j.form(FormId::In_2);
        QVERIFY(QTest::qWaitForWindowActive(in_2, kPatienceMs));
        j.type(FormId::In_2, "LONG_D", "12");
        const QString root = QString::fromStdString(j.dir.string());
        const QString cases = root + QStringLiteral("/cases");
        const QString file = cases + QLatin1Char('/') + typed;
        QString folder, title;
        answer_next_dialog([&](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d) {
                modal->close();
                return;
            }
            folder = d->directory().absolutePath();
            title = d->windowTitle();
            // The name typed into the dialog's name box, as a user does:
            // selectFile() leaves that box alone once it has the keyboard,
            // and the dialog would save under the name it proposed.
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                d->reject();
                return;
            }
            name->selectAll();
            QTest::keyClicks(name, typed);
            if (!QTest::qWaitFor([&] { return name->text() == typed; }, kPatienceMs)) {
                d->reject();
                return;
            }
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(j.edit(FormId::In_2, "LONG_D"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(folder, QDir(cases).absolutePath());
        QCOMPARE(title, QStringLiteral("Save case as"));
        // The kind's extension added to the name typed without one.
        const std::string saved = fsf::test::file_bytes((file + ".txt").toStdString());
        // That file and no other.
        QStringList written;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) written << QDir(root).relativeFilePath(it.next());
        QCOMPARE(written, QStringList{QStringLiteral("cases/") + typed + QStringLiteral(".txt")});
        const auto& c = j.walk->calculation_case();
        QCOMPARE(saved, fsf::last_input_contents(c, c.compose_intstr()));
        QCOMPARE(c.compose_intstr().substr(0, 3), std::string("012"));
    }

    void about_names_the_version() {
        Journey j;
        QString text, title;
        answer_next_dialog([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                title = box->windowTitle();
            }
            modal->close();
        });
        fsf::forms::menu_action(*j.form(FormId::In_1), MenuCommand::About)->trigger();
        QCOMPARE(title, QStringLiteral("About"));
        QCOMPARE(text,
                 QStringLiteral("fieldstrength ") + QString::fromLatin1(fsf::kProgramVersion));
    }

    void exit_in_the_menu_ends_the_program() {
        Journey j;
        fsf::forms::menu_action(*j.form(FormId::In_1), MenuCommand::Exit)->trigger();
        QCOMPARE(j.ends, 1);
    }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
