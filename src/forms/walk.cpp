#include "walk.h"

#include <optional>

#include "box_checks.h"
#include "result_texts.h"

namespace fsf::forms {

namespace {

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

// The data form of a form, for the forms that have boxes.
bool data_form_of(FormId id, DataForm& out) {
    switch (id) {
        case FormId::In_2:
            out = DataForm::In_2;
            return true;
        case FormId::In_3:
            out = DataForm::In_3;
            return true;
        case FormId::In_4:
            out = DataForm::In_4;
            return true;
        default:
            return false;
    }
}

}  // namespace

Walk::Walk(FrontEnd& front_end, WalkOptions options)
    : front_end_(front_end), options_(std::move(options)) {}

// The forms go before the library they may still name in a message.
Walk::~Walk() {
    for (auto& f : forms_) f.reset();
}

Messages& Walk::messages() {
    return options_.messages ? *options_.messages : front_end_.messages();
}

CalculationLibrary& Walk::library() {
    if (options_.library) return *options_.library;
    if (!own_library_) {
        own_library_ =
            std::make_unique<SharedLibrary>(SharedLibrary::beside_program(options_.program_dir));
    }
    return *own_library_;
}

void Walk::end() {
    if (options_.end_program) {
        options_.end_program();
    } else {
        front_end_.end_program();
    }
}

const FormLayout& Walk::layout(FormId id) const {
    return options_.tables ? options_.tables(id) : form_layout(id);
}

void Walk::wiring_failed(const std::string& fault) {
    messages().show(fault);
    end();
}

void Walk::start() {
    // A control that a table lacks would leave its button dead or its box
    // unchecked: the program says so before any form shows.
    if (auto fault = wiring_fault([this](FormId id) -> const FormLayout& { return layout(id); })) {
        wiring_failed(*fault);
        return;
    }
    FormWindow& mode_form = created(FormId::In_1);
    start_up_load(case_, *this, options_.program_dir, messages());
    mode_form.show_placed();
}

FormWindow& Walk::created(FormId id) {
    auto& slot = forms_[static_cast<std::size_t>(id)];
    if (!slot) {
        slot = front_end_.create_form(layout(id), events());
        wire(id, *slot);
    }
    return *slot;
}

Box& Walk::box(DataForm data_form, std::string_view name) {
    FormWindow& f = created(form_of(data_form));
    if (Box* b = f.box(name)) return *b;
    // The check at start-up rules this out for every box the program
    // writes; a box asked for all the same is a fault, never a silent write
    // to nowhere.
    wiring_failed("The form " + layout(form_of(data_form)).name + " has no box " +
                  std::string(name) + ".");
    return nowhere_;
}

void Walk::wire(FormId id, FormWindow& f) {
    // Mode 0 is selected when the mode form first shows, matching CMODE.
    if (id == FormId::In_1) f.select_option(0);
    DataForm data_form{};
    if (!data_form_of(id, data_form)) return;
    // Every box has its check: the check at start-up saw to that.
    for (const Control& c : layout(id).controls) {
        if (c.kind != ControlKind::TextBox) continue;
        f.set_check(c.name, box_check(data_form, c.name, case_, messages()));
    }
}

void Walk::clicked(FormId form, std::string_view button) {
    const std::optional<WalkAct> act = button_act(form, button);
    if (!act) return;
    switch (*act) {
        case WalkAct::LeaveModeForm:
            leave_mode_form();
            break;
        case WalkAct::RecallPreviousInput:
            if (recall_previous_input(case_, options_.program_dir, *this, messages())) {
                leave_mode_form();
            }
            break;
        case WalkAct::LeaveTransmitterForm:
            leave_transmitter_form();
            break;
        case WalkAct::StartCalculation:
            start_calculation(form);
            break;
        case WalkAct::End:
            end();
            break;
    }
}

void Walk::option_chosen(FormId form, int mode) {
    if (form == FormId::In_1) case_.CMODE = mode;
}

void Walk::closed(FormId form) {
    if (layout(form).closing_ends_program) end();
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

void Walk::start_calculation(FormId data_form) {
    created(data_form).hide();
    created(FormId::Wait).show_placed();
    // In the point-to-point path In_3 is created here, hidden, for its timer.
    created(FormId::In_3);
    front_end_.start_timer(kTimer1Interval, [this] { calculation_tick(); });
}

void Walk::calculation_tick() {
    // The library's call blocks the program: Wait is on the screen first.
    created(FormId::Wait).paint_now();
    if (auto failure = calculation_run(case_, options_.program_dir, library(), results_)) {
        messages().show(*failure);
        end();
        return;
    }
    created(FormId::Wait).hide();
    // The second test of the mode, as the library left it: which result form.
    const FormId id = results_.cells.CMODE < 0 ? FormId::Output_L : FormId::Output_P;
    FormWindow& out = created(id);
    out.show_placed();
    const ControlTexts texts = id == FormId::Output_L ? output_l_texts(results_, ERR_LONG_)
                                                      : output_p_texts(results_, ERR_LONG_);
    for (const auto& [name, text] : texts) out.set_value_text(name, text);
}

}  // namespace fsf::forms
