// What exists after start-up: the mode form In_1, shown, and the receiver
// form In_4, hidden (the start-up writes its D_YN box); no other window. The
// start-up's message boxes, real ones here, come only where the
// configuration asks for them, each before any form is shown and gone again
// when In_1 shows.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <memory>

#include "qt_walk.h"
#include "scratch_directory.h"

using fsf::forms::FormId;

namespace {

// The menus of a form's menu bar are windows of their own to the toolkit
// (pop-ups, hidden until opened): parts of their form, not windows beside it.
bool is_form_menu(const QWidget* w) {
    return qobject_cast<const QMenu*>(w) && qobject_cast<const QMenuBar*>(w->parentWidget());
}

QStringList top_level_names() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (is_form_menu(w)) continue;
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                            : w->objectName());
    }
    names.sort();
    return names;
}

QStringList visible_top_level_names() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
        }
    }
    names.sort();
    return names;
}

// Presses OK on every message box that comes up, noting its text and which
// windows existed and which were visible at that moment.
struct MessageBoxWatch {
    struct Seen {
        QString text;
        QStringList existing;
        QStringList visible;
    };
    std::vector<Seen> seen;
    QTimer timer;

    MessageBoxWatch() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen.push_back({box->text(), top_level_names(), visible_top_level_names()});
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        timer.start();
    }
};

}  // namespace

class StartupWidgetsTest : public QObject {
    Q_OBJECT
  private slots:
    void only_In_1_and_In_4_exist_after_start_up_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("messages");

        const QString no_file =
            QStringLiteral("Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used.");
        QTest::newRow("complete PATH.DAT")
            << "PATH.DAT" << QByteArray("TOPO=D:\\T\r\nBORDER=D:\\B\r\nMORPHO=D:\\M\r\n")
            << QStringList{};
        QTest::newRow("DRIVE.DAT") << "DRIVE.DAT" << QByteArray("D\r\n") << QStringList{};
        QTest::newRow("no configuration") << QString() << QByteArray() << QStringList{no_file};
        QTest::newRow("PATH.DAT without BORDER and MORPHO")
            << "PATH.DAT" << QByteArray("TOPO=D:\\T\r\nX\r\nY\r\n")
            << QStringList{
                   QStringLiteral("The BORDER entry is missing in PATH.DAT. Drive 'C' is used."),
                   QStringLiteral("The MORPHO entry is missing in PATH.DAT. Drive 'C' is used.")};
    }

    void only_In_1_and_In_4_exist_after_start_up() {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, messages);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());

        const fsf::test::ScratchDirectory dir("qt_startup");
        if (!file.isEmpty()) {
            std::ofstream(dir / file.toStdString(), std::ios::binary)
                .write(contents.constData(), contents.size());
        }
        MessageBoxWatch watch;
        int ends = 0;
        fsf::forms::WalkOptions o;
        o.program_dir = dir.path();
        o.end_program = [&ends] { ++ends; };  // real message boxes, a counted end
        auto walk = std::make_unique<fsf::forms::QtWalk>(std::move(o));
        walk->start();

        const QStringList forms{QStringLiteral("In_1"), QStringLiteral("In_4")};
        QCOMPARE(top_level_names(), forms);
        QCOMPARE(visible_top_level_names(), QStringList{QStringLiteral("In_1")});
        QVERIFY(!walk->form(FormId::In_4)->isVisible());
        QCOMPARE(ends, 0);

        QCOMPARE(static_cast<qsizetype>(watch.seen.size()), messages.size());
        for (std::size_t i = 0; i < watch.seen.size(); ++i) {
            const auto& s = watch.seen[i];
            QCOMPARE(s.text, messages[static_cast<qsizetype>(i)]);
            // The box is the one window beside the two forms, and the only
            // one visible: it comes before any form is shown.
            QCOMPARE(s.existing, (QStringList{QStringLiteral("In_1"), QStringLiteral("In_4"),
                                              QStringLiteral("QMessageBox")}));
            QCOMPARE(s.visible, QStringList{QStringLiteral("QMessageBox")});
        }

        walk.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

QTEST_MAIN(StartupWidgetsTest)
#include "startup_widgets_test.moc"
