// Ends the event loop when a window is first exposed on screen, which is the
// moment a user first sees it. Shared by the bare reference program and the
// start-up benchmark build of the real program, so that both stop the clock
// the same way.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

// Writes the moment of the first show to standard output, in nanoseconds of
// the monotonic clock; the comparison subtracts the moment it started the
// process. The time the process then takes to exit is not part of start-up.
inline void report_first_show() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("shown %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

class QuitWhenExposed : public QObject {
public:
    static void watch(QWidget* widget) {
        widget->winId();  // creates the native window, so that its handle exists
        widget->windowHandle()->installEventFilter(new QuitWhenExposed(widget));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() &&
            !done_) {
            done_ = true;
            report_first_show();
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    explicit QuitWhenExposed(QObject* parent) : QObject(parent) {}
    bool done_ = false;
};
