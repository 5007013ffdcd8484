// Ends the event loop when a window is first exposed on the screen: the
// moment a user first sees it. Shared by the bare reference program and the
// start-up benchmark build of the real one, so that both stop the clock alike.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

class QuitWhenExposed : public QObject {
public:
    static void watch(QWidget* widget) {
        widget->winId();  // makes the native window, so its handle exists
        widget->windowHandle()->installEventFilter(new QuitWhenExposed(widget));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    explicit QuitWhenExposed(QObject* parent) : QObject(parent) {}
};
