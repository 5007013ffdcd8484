// What the walk does for each push button, and the check at start-up that
// the forms' tables hold every control the walk and the start-up reach:
// each button of an act, each box with its check, each box the recall
// writes, each value the result forms show, each control of a Tab order.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "box_checks.h"
#include "form_layouts.h"
#include "outcome.h"

namespace fsf::forms {

// The form that holds the boxes of a data form.
FormId form_of(DataForm f);

enum class WalkAct {
    LeaveModeForm,         // on to the transmitter form
    RecallPreviousInput,   // Last_input.txt into the boxes, then on
    LeaveTransmitterForm,  // on to the data form of the mode
    StartCalculation,      // Wait, then the library's call
    End,                   // the program ends, saving nothing
};

struct ButtonAct {
    FormId form;
    ControlId button;
    WalkAct act;
};

inline constexpr ButtonAct kButtonActs[] = {
    {FormId::In_1, ControlId::PB_CONTINUE, WalkAct::LeaveModeForm},
    {FormId::In_1, ControlId::Last_Inp, WalkAct::RecallPreviousInput},
    {FormId::In_1, ControlId::PB_EXIT, WalkAct::End},
    {FormId::In_2, ControlId::PB_Continue, WalkAct::LeaveTransmitterForm},
    {FormId::In_2, ControlId::PB_Exit, WalkAct::End},
    {FormId::In_3, ControlId::Do_It, WalkAct::StartCalculation},
    {FormId::In_3, ControlId::Cancel, WalkAct::End},
    {FormId::In_4, ControlId::DoIt, WalkAct::StartCalculation},
    {FormId::In_4, ControlId::Cancel, WalkAct::End},
    {FormId::Output_P, ControlId::PB_EXIT, WalkAct::End},
    {FormId::Output_L, ControlId::PB_EXIT, WalkAct::End},
};

// The act of the push button `button` of `form`; nothing for a button
// that does nothing there.
std::optional<WalkAct> button_act(FormId form, ControlId button);

// The forms' tables by form: the program's own (form_layout), or a test's.
using FormTables = std::function<const FormLayout&(FormId)>;

// Done where `tables` hold every control the walk wires, with what each
// needs; else the first that is missing or lacking, as a sentence naming
// the form and the control.
Outcome<> check_wiring(const FormTables& tables);

}  // namespace fsf::forms
