// The baseline for start-up: the least a Qt Widgets program must do to show
// one window with one line edit.
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "quit_when_exposed.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(&window));
    QuitWhenExposed::watch(&window);
    window.show();
    return app.exec();
}
