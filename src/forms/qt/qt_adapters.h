// Where the program's 8-bit texts, box checks and messages meet the toolkit.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "box.h"
#include "box_checks.h"
#include "form_behaviour.h"

class QLineEdit;

namespace fsf::forms {

// The title of every message box.
inline constexpr const char* kProgramTitle = "fieldstrength";

// The program's 8-bit set both ways (Latin-1; code page 1252 on Windows); a
// character that the set lacks becomes '?'.
QString from_latin1(std::string_view text);
std::string to_latin1(const QString& text);

// A QLineEdit seen as a Box. Every change of its text, typed or written,
// runs the check, synchronously and nested where the check writes the box.
class LineEditBox : public Box {
  public:
    LineEditBox(QLineEdit* edit, BoxCheck check);
    std::string text() const override;
    void set_text(std::string_view text) override;
    QLineEdit* edit() const { return edit_; }
    void set_check(BoxCheck check) { check_ = std::move(check); }

  private:
    QLineEdit* edit_;
    BoxCheck check_;
};

// A modal message box with one OK button, no icon and the program's title.
class DialogMessages : public Messages {
  public:
    explicit DialogMessages(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}
    void show(std::string_view text) override;

  private:
    std::function<QWidget*()> parent_;
    KeyboardReturn<QPointer<QWidget>> return_to_;
};

// Shows a message box or dialog through `show(owner)`, with the keyboard
// given back afterwards to the form it interrupted (form_behaviour.h).
void around_message(KeyboardReturn<QPointer<QWidget>>& return_to,
                    const std::function<void(QWidget* owner)>& show);

// Ends the program at once: no handler runs after it, nothing is saved.
[[noreturn]] void end_program_at_once();

}  // namespace fsf::forms
