#include "qt_adapters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <cstdio>
#include <cstdlib>

#include "text_encoding.h"

namespace fsf::forms {

// The program's texts are 8-bit: Latin-1 here, code page 1252 on Windows,
// where the record and the files use that set. The platform converts them
// to the system's wide texts and back, '?' for what the set lacks.
QString from_latin1(std::string_view text) {
    return QString::fromStdWString(platform::wide_from_text(text));
}

std::string to_latin1(const QString& text) { return platform::text_from_wide(text.toStdWString()); }

LineEditBox::LineEditBox(QLineEdit* edit, BoxCheck check) : edit_(edit), check_(std::move(check)) {
    // textChanged comes synchronously for typing and for setText, and not
    // when setText writes the text the box already holds.
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this](const QString&) {
        if (check_) check_(*this);
    });
}

std::string LineEditBox::text() const { return to_latin1(edit_->text()); }

void LineEditBox::set_text(std::string_view text) {
    edit_->setText(from_latin1(text));
    edit_->setCursorPosition(static_cast<int>(caret_after_write(*this)));
}

void DialogMessages::show(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramTitle), from_latin1(text),
                    QMessageBox::Ok, parent_ ? parent_() : nullptr);
    // No icon on the button either: the message stands alone with its OK.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());
    // The usual copy key puts the message on the clipboard, so that a user
    // can paste it into a report; the toolkit does that on some platforms
    // only.
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box,
                     [&box] { QGuiApplication::clipboard()->setText(box.text()); });
    around_message(return_to_, [&box](QWidget*) { box.exec(); });
}

void around_message(KeyboardReturn<QPointer<QWidget>>& return_to,
                    const std::function<void(QWidget* owner)>& show) {
    return_to.around(
        QPointer<QWidget>(QApplication::activeWindow()),
        [](const QPointer<QWidget>& form) { return form->isVisible(); },
        [&show](const QPointer<QWidget>& owner) { show(owner.data()); },
        [](const QPointer<QWidget>& form) { form->activateWindow(); });
}

void end_program_at_once() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace fsf::forms
