/*
 * Turns signals from the Qt widgets into FormEvents calls, and the walk's requests into writes on
 * the widgets. A window wires its buttons, text boxes, menus and options once, when it is built;
 * the checks of its boxes come later through set_check. The handlers keep a reference to the
 * events object, so it has to outlive the windows. Dialogs take whichever window is active when
 * they open as their owner.
 */
#include "qt_walk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>

#include "qt_menus.h"

namespace fsf::forms {

QtFormWindow::QtFormWindow(const FormLayout& layout, FormEvents& events)
    : form_(std::make_unique<Form>(layout, [&events, id = layout.id] { events.closed(id); })) {
    const FormId id = layout.id;
    // The widgets stand in the order of the table, so one index gives both a row and its widget;
    // the static casts below rely on the row's kind.
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        QWidget* w = form_->widgets()[i];
        if (c.kind == ControlKind::Button) {
            QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked,
                             form_.get(),
                             [&events, id, button = c.id] { events.clicked(id, button); });
        } else if (c.kind == ControlKind::TextBox) {
            // Held by pointer because the box's signal handler keeps the box's address, which must
            // not move when the vector grows. The check starts empty, and boxes_ and box_ids_ must
            // grow together.
            boxes_.push_back(std::make_unique<LineEditBox>(static_cast<QLineEdit*>(w), BoxCheck{}));
            box_ids_.push_back(c.id);
        }
    }
    add_form_menus(*form_, events);
    if (QButtonGroup* options = form_->options()) {
        QObject::connect(options, &QButtonGroup::idToggled, form_.get(),
                         [this, &events, id](int mode, bool checked) {
                             // Moving from option 1 to 2 toggles both buttons, (1, false) and (2,
                             // true); only the checked one is reported.
                             if (checked && reporting_) events.option_chosen(id, mode);
                         });
    }
}

QtFormWindow::~QtFormWindow() {
    // The boxes watch widgets of the form: let them go first.
    boxes_.clear();
}

void QtFormWindow::paint_now() {
    // repaint() draws before it returns, without waiting for the event loop.
    if (form_->isVisible()) form_->repaint();
}

Box* QtFormWindow::box(ControlId id) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (id != ControlId::None && box_ids_[i] == id) return boxes_[i].get();
    }
    return nullptr;
}

void QtFormWindow::set_check(ControlId id, BoxCheck check) {
    if (Box* b = box(id)) static_cast<LineEditBox*>(b)->set_check(std::move(check));
}

void QtFormWindow::select_option(int mode) {
    QButtonGroup* options = form_->options();
    if (!options) return;
    if (QAbstractButton* b = options->button(mode)) {
        // setChecked emits idToggled before it returns, so the flag silences this write alone and
        // a user's choice is still reported.
        reporting_ = false;
        b->setChecked(true);
        reporting_ = true;
    }
}

QtFrontEnd::QtFrontEnd() : messages_([] { return QApplication::activeWindow(); }) {}

QtFrontEnd::~QtFrontEnd() = default;

std::unique_ptr<FormWindow> QtFrontEnd::create_form(const FormLayout& layout, FormEvents& events) {
    return std::make_unique<QtFormWindow>(layout, events);
}

void QtFrontEnd::start_timer(int interval_ms, std::function<void()> tick) {
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setObjectName(QStringLiteral("Timer1"));
        // Created and connected once, so later starts reuse the timer and a timeout fires the shot
        // once.
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { shot_.fire(); });
    }
    shot_.arm(std::move(tick));
    timer_->setInterval(interval_ms);
    // Starting a running timer begins its interval afresh: 500 ms asked for again after 300 ms
    // ends at 800 ms.
    timer_->start();
}

std::optional<std::filesystem::path> QtFrontEnd::open_file(const FileDialog& dialog) {
    return open_file_dialog(QApplication::activeWindow(), dialog);
}

std::optional<std::filesystem::path> QtFrontEnd::save_file(const FileDialog& dialog) {
    return save_file_dialog(QApplication::activeWindow(), dialog);
}

void QtFrontEnd::set_clipboard_text(std::string_view text) {
    QGuiApplication::clipboard()->setText(from_latin1(text));
}

void QtFrontEnd::show_titled(std::string_view title, std::string_view text) {
    KeyboardReturn<QPointer<QWidget>> return_to;
    around_message(return_to, [&](QWidget* owner) {
        QMessageBox box(QMessageBox::NoIcon, from_latin1(title), from_latin1(text), QMessageBox::Ok,
                        owner);
        // Copied as the program's messages are: the library it names goes
        // into a report whole.
        auto* copy = new QShortcut(QKeySequence::Copy, &box);
        QObject::connect(copy, &QShortcut::activated, &box,
                         [&box] { QGuiApplication::clipboard()->setText(box.text()); });
        box.exec();
    });
}

Form* QtWalk::form(FormId id) const {
    // The cast holds because create_form makes no other kind of window.
    const auto* f = static_cast<const QtFormWindow*>(walk_.form(id));
    return f ? &f->form() : nullptr;
}

Form& QtWalk::created(FormId id) { return static_cast<QtFormWindow&>(walk_.created(id)).form(); }

}  // namespace fsf::forms
