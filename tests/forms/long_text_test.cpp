// A very long text pasted into any box of the data forms: the check ends,
// the record keeps its length, and the change takes a moment, not minutes.
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>

#include "journey.h"

using namespace forms_test;
using fsf::forms::FormId;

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
                QElapsedTimer timer;
                timer.start();
                QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
                const qint64 ms = timer.elapsed();
                if (ms > slowest) {
                    slowest = ms;
                    slowest_box = e->objectName();
                }
                // The paste reached the box and its check ran to its end.
                QVERIFY2(!e->text().isEmpty() || !j.messages.texts.empty(),
                         qPrintable(e->objectName()));
                QCOMPARE(j.walk->calculation_case().compose_intstr().size(), std::size_t(459));
                QVERIFY2(ms < 2000, qPrintable(e->objectName() + QString(": %1 ms").arg(ms)));
            }
        }
        qInfo("slowest change: %s, %lld ms", qPrintable(slowest_box), slowest);
    }
};

QTEST_MAIN(LongTextTest)
#include "long_text_test.moc"
