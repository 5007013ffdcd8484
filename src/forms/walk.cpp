#include "walk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "qt_adapters.h"
#include "result_texts.h"

namespace fsf::forms {

namespace {

constexpr int kTimer1Interval = 10;  // ms

FormId form_of(DataForm f) {
    switch (f) {
        case DataForm::In_2:
            return FormId::In_2;
        case DataForm::In_3:
            return FormId::In_3;
        case DataForm::In_4:
            return FormId::In_4;
    }
    return FormId::In_2;
}

QAbstractButton* button(Form& f, std::string_view name) {
    return f.control_as<QAbstractButton>(name);
}

}  // namespace

Walk::Walk(WalkOptions options) : options_(std::move(options)) {
    if (!options_.end_program) options_.end_program = [] { end_program_at_once(); };
}

Walk::~Walk() {
    // The boxes watch widgets of the forms: let them go first.
    boxes_.clear();
}

Messages& Walk::messages() {
    if (options_.messages) return *options_.messages;
    if (!own_messages_) {
        own_messages_ =
            std::make_unique<DialogMessages>([] { return QApplication::activeWindow(); });
    }
    return *own_messages_;
}

CalculationLibrary& Walk::library() {
    if (options_.library) return *options_.library;
    if (!own_library_) {
        own_library_ =
            std::make_unique<SharedLibrary>(SharedLibrary::beside_program(options_.program_dir));
    }
    return *own_library_;
}

void Walk::end() { options_.end_program(); }

void Walk::start() {
    Form& mode_form = created(FormId::In_1);
    start_up_load(case_, *this, options_.program_dir, messages());
    mode_form.show_placed();
}

Form& Walk::created(FormId id) {
    auto& slot = forms_[static_cast<std::size_t>(id)];
    if (!slot) {
        slot = std::make_unique<Form>(form_layout(id), [this] { end(); });
        wire(*slot);
    }
    return *slot;
}

Box& Walk::box(DataForm data_form, std::string_view name) {
    Form& f = created(form_of(data_form));
    for (const auto& b : boxes_) {
        if (b->edit()->window() == &f &&
            b->edit()->objectName() ==
                QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) {
            return *b;
        }
    }
    qWarning("No box %.*s on %s", static_cast<int>(name.size()), name.data(),
             f.layout().name.c_str());
    return nowhere_;
}

void Walk::wire_boxes(Form& f, DataForm data_form) {
    for (QWidget* w : f.widgets()) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (!edit) continue;
        const std::string name = to_latin1(edit->objectName());
        boxes_.push_back(
            std::make_unique<LineEditBox>(edit, box_check(data_form, name, case_, messages())));
    }
}

void Walk::wire(Form& f) {
    switch (f.id()) {
        case FormId::In_1: {
            // Mode 0 is selected when the form first shows, matching CMODE.
            if (QAbstractButton* mode0 = f.options()->button(0)) mode0->setChecked(true);
            connect(f.options(), &QButtonGroup::idToggled, this, [this](int mode, bool checked) {
                if (checked) case_.CMODE = mode;
            });
            connect(button(f, "PB_CONTINUE"), &QAbstractButton::clicked, this,
                    [this] { leave_mode_form(); });
            connect(button(f, "PB_EXIT"), &QAbstractButton::clicked, this, [this] { end(); });
            connect(button(f, "Last_Inp"), &QAbstractButton::clicked, this, [this] {
                if (recall_previous_input(case_, options_.program_dir, *this, messages())) {
                    leave_mode_form();
                }
            });
            break;
        }
        case FormId::In_2:
            wire_boxes(f, DataForm::In_2);
            connect(button(f, "PB_Continue"), &QAbstractButton::clicked, this,
                    [this] { leave_transmitter_form(); });
            connect(button(f, "PB_Exit"), &QAbstractButton::clicked, this, [this] { end(); });
            break;
        case FormId::In_3:
            wire_boxes(f, DataForm::In_3);
            timer1_ = new QTimer(&f);
            timer1_->setObjectName(QStringLiteral("Timer1"));
            timer1_->setSingleShot(true);
            timer1_->setInterval(kTimer1Interval);
            connect(timer1_, &QTimer::timeout, this, [this] { calculation_tick(); });
            connect(button(f, "Do_It"), &QAbstractButton::clicked, this,
                    [this, &f] { start_calculation(f); });
            connect(button(f, "Cancel"), &QAbstractButton::clicked, this, [this] { end(); });
            break;
        case FormId::In_4:
            wire_boxes(f, DataForm::In_4);
            connect(button(f, "DoIt"), &QAbstractButton::clicked, this,
                    [this, &f] { start_calculation(f); });
            connect(button(f, "Cancel"), &QAbstractButton::clicked, this, [this] { end(); });
            break;
        case FormId::Wait:
            break;
        case FormId::Output_P:
        case FormId::Output_L:
            connect(button(f, "PB_EXIT"), &QAbstractButton::clicked, this, [this] { end(); });
            break;
    }
}

void Walk::leave_mode_form() {
    created(FormId::In_1).hide();
    created(FormId::In_2).show_placed();
}

void Walk::leave_transmitter_form() {
    created(FormId::In_2).hide();
    // The first of the two tests of the mode: which data form follows.
    created(case_.CMODE < 0 ? FormId::In_3 : FormId::In_4).show_placed();
}

void Walk::start_calculation(Form& data_form) {
    data_form.hide();
    created(FormId::Wait).show_placed();
    // In the point-to-point path In_3 is created here, hidden, for its timer.
    created(FormId::In_3);
    timer1_->start();
}

void Walk::calculation_tick() {
    timer1_->stop();
    if (auto failure = calculation_run(case_, options_.program_dir, library(), results_)) {
        messages().show(*failure);
        end();
        return;
    }
    created(FormId::Wait).hide();
    // The second test of the mode, as the library left it: which result form.
    const FormId id = results_.cells.CMODE < 0 ? FormId::Output_L : FormId::Output_P;
    Form& out = created(id);
    out.show_placed();
    const ControlTexts texts = id == FormId::Output_L ? output_l_texts(results_, ERR_LONG_)
                                                      : output_p_texts(results_, ERR_LONG_);
    for (const auto& [name, text] : texts) out.set_value_text(name, text);
}

}  // namespace fsf::forms
