/*
 * Looks up the act behind a push button and compares the forms' tables with the button acts, the
 * box checks, the box listing, the result texts and the focus order. check_wiring gets its layouts
 * through the function it is given and finds controls in them by id. It returns at the first
 * mismatch with a Failure holding a finished sentence, so later gaps stay unreported until that
 * one is mended. Nothing here changes a form or keeps state between calls.
 */
#include "form_wiring.h"

#include <algorithm>
#include <string_view>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "calculation_run.h"
#include "result_controls.h"
#include "result_texts.h"

namespace fsf::forms {

namespace {

// The checks are only asked whether they exist: no message is ever shown.
class NoMessages : public Messages {
  public:
    void show(std::string_view) override {}
};

const Control* find(const FormLayout& form, ControlId id) {
    const auto it = std::find_if(form.controls.begin(), form.controls.end(), [&](const Control& c) {
        // Fixed captions carry the id None, so without the first test a search for None would
        // return the first caption. As it stands, None finds nothing.
        return id != ControlId::None && c.id == id;
    });
    return it == form.controls.end() ? nullptr : &*it;
}

Failure lacks(const FormLayout& form, std::string_view what, std::string_view name) {
    return Failure{"The form " + form.name + " has no " + std::string(what) + " " +
                   std::string(name) + "."};
}

}  // namespace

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

std::optional<WalkAct> button_act(FormId form, ControlId button) {
    for (const ButtonAct& row : kButtonActs) {
        // The form is part of the key because ids repeat: PB_EXIT stands on In_1, Output_P and
        // Output_L, and Cancel on both In_3 and In_4.
        if (row.form == form && row.button == button) return row.act;
    }
    return std::nullopt;
}

Outcome<> check_wiring(const FormTables& tables) {
    for (const ButtonAct& row : kButtonActs) {
        const FormLayout& form = tables(row.form);
        const Control* c = find(form, row.button);
        if (!c || c->kind != ControlKind::Button)
            return lacks(form, "push button", control_name(row.button));
    }

    // Every box of a data form runs its check, and every box that the
    // start-up and the recall write is there to be written.
    CalculationCase scratch;
    NoMessages quiet;
    for (const DataForm data_form : {DataForm::In_2, DataForm::In_3, DataForm::In_4}) {
        const FormLayout& form = tables(form_of(data_form));
        for (const Control& c : form.controls) {
            // Only whether the returned check is empty matters; it is never run, so scratch and
            // quiet serve merely as arguments.
            if (c.kind == ControlKind::TextBox && !box_check(data_form, c.id, scratch, quiet)) {
                return Failure{"The box " + std::string(c.name()) + " of the form " + form.name +
                               " has no check."};
            }
        }
    }
    for (const BoxListing& row : box_listing()) {
        const FormLayout& form = tables(form_of(row.form));
        const Control* c = find(form, row.box);
        if (!c || c->kind != ControlKind::TextBox) return lacks(form, "box", control_name(row.box));
    }

    // Every value that the result forms are filled with has its control.
    std::string ERR_LONG;
    const CalculationResults none;
    // Default results are enough here, since only the control of each pair is looked at and its
    // text is ignored. A value mapped to None also counts as missing, because find never matches
    // None.
    for (const auto& [id, texts] : {std::pair{FormId::Output_P, output_p_texts(none, ERR_LONG)},
                                    std::pair{FormId::Output_L, output_l_texts(none, ERR_LONG)}}) {
        const FormLayout& form = tables(id);
        for (const auto& [control, text] : texts) {
            const ControlId value = control_of(control);
            if (!find(form, value)) return lacks(form, "value", std::string(control_name(value)));
        }
    }

    // The keyboard reaches every control that a Tab order or the first
    // focus names.
    for (const FormId id : kAllForms) {
        const FormLayout& form = tables(id);
        for (const ControlId id : form.tab_order) {
            if (!find(form, id)) return lacks(form, "control", control_name(id));
        }
        // None has to be let through before the search: find returns null for it, and a form
        // without a first focus would be reported as lacking a control.
        if (form.first_focus != ControlId::None && !find(form, form.first_focus))
            return lacks(form, "control", control_name(form.first_focus));
    }
    return {};
}

}  // namespace fsf::forms
