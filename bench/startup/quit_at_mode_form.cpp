// Linked into the start-up benchmark build of the program, alongside the
// program's unchanged main.cpp. When the application object is created, this
// installs a watcher that ends the program the moment the mode form In_1 is
// first exposed on screen, just as QuitWhenExposed ends the bare reference
// program at its only window.
//
// Any other window exposed before In_1 is a start-up message box. The program
// would wait there for the user's OK, so the run would measure the user
// rather than the program. The watcher therefore ends the program with the
// status kOtherWindowFirst, and the comparison rejects the run.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "quit_when_exposed.h"

namespace {

constexpr int kOtherWindowFirst = 3;

class QuitAtModeForm : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || event->type() != QEvent::Expose) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed()) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != window) continue;
            if (w->objectName() == QLatin1String("In_1")) {
                done_ = true;
                report_first_show();
                QCoreApplication::exit(0);
            } else {
                std::fprintf(stderr, "window '%s' (%s) shown before In_1\n",
                             qPrintable(w->objectName()), w->metaObject()->className());
                std::fflush(stderr);
                std::_Exit(kOtherWindowFirst);
            }
            break;
        }
        return false;
    }

  private:
    bool done_ = false;
};

void install_watcher() { qApp->installEventFilter(new QuitAtModeForm(qApp)); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_watcher)
