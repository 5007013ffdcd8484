// A very long text pasted into any box of the data forms: the check ends,
// the record keeps its length, and the change takes a moment, not minutes.
#include <QClipboard>
#include <QLineEdit>
#include <QtTest>
#include <ctime>

#include "journey.h"

using namespace forms_test;
using fsf::forms::FormId;

namespace {

// The processor time this thread has used, in milliseconds: what the change
// itself costs, whatever else the machine is running at the time.
qint64 thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

class LongTextTest : public QObject {
    Q_OBJECT
  private slots:
    void pasting_100000_characters_into_every_box_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << QString(100000, '9');
        QTest::newRow("letters") << QString(100000, 'a');
        QTest::newRow("decimal") << QString("0.") + QString(99998, '7');
    }
    void pasting_100000_characters_into_every_box() {
        QFETCH(QString, text);
        Journey j;
        qint64 slowest = 0;
        QString slowest_box;
        for (FormId id : {FormId::In_2, FormId::In_3, FormId::In_4}) {
            for (QLineEdit* e : j.walk->created(id).findChildren<QLineEdit*>()) {
                j.messages.texts.clear();
                e->clear();
                QGuiApplication::clipboard()->setText(text);
                e->setFocus();
                const qint64 before = thread_cpu_ms();
                QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
                const qint64 ms = thread_cpu_ms() - before;
                if (ms > slowest) {
                    slowest = ms;
                    slowest_box = e->objectName();
                }
                // The paste reached the box and its check ran to its end.
                QVERIFY2(!e->text().isEmpty() || !j.messages.texts.empty(),
                         qPrintable(e->objectName()));
                QCOMPARE(j.walk->calculation_case().compose_intstr().size(), std::size_t(459));
                // Tens of milliseconds here, a few times that with the
                // sanitizers; a change that goes through the text once per
                // character takes minutes.
                QVERIFY2(ms < 5000, qPrintable(e->objectName() + QString(": %1 ms").arg(ms)));
            }
        }
        qInfo("slowest change: %s, %lld ms of processor time", qPrintable(slowest_box), slowest);
    }
};

QTEST_MAIN(LongTextTest)
#include "long_text_test.moc"
