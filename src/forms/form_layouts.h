// The seven forms as tables of their controls: kind, name, caption, geometry
// in twips, look, Tab order and first focus. The tables know nothing of the
// windowing toolkit; the form builder walks them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control_names.h"

namespace fsf::forms {

enum class FormId { In_1, In_2, In_3, In_4, Wait, Output_P, Output_L };
inline constexpr FormId kAllForms[] = {FormId::In_1,    FormId::In_2, FormId::In_3,
                                       FormId::In_4,    FormId::Wait, FormId::Output_P,
                                       FormId::Output_L};

enum class ControlKind { Label, TextBox, Option, Button };

// How a control looks, within the toolkit's default look.
enum class Look {
    Plain,
    Value,               // a result value: blue text
    ValueRight,          // blue, right-aligned
    VersionValue,        // blue on light grey
    ResultBox,           // read-only borderless text box, blue, in the menu-bar colour
    ResultBoxRight,      // as ResultBox, right-aligned
    ResultBoxScrollBar,  // as ResultBox, in the scroll-bar colour
    Alarm,               // the red 18-point label of Wait
};

struct Control {
    ControlKind kind;
    ControlId id = ControlId::None;  // None for a fixed caption
    std::string caption;             // Latin-1
    int left, top, width, height;    // twips from the client area's top left
    Look look = Look::Plain;
    // For a text box or a value control: the index of its row's label in the
    // form's table, or -1.
    int label = -1;
    int mode = 0;  // the CMODE of an option button

    // The toolkits' object name; empty for a fixed caption.
    std::string_view name() const { return control_name(id); }
};

struct FormLayout {
    FormId id;
    std::string name;
    std::string caption;  // Latin-1
    int width, height;    // client area, twips
    std::vector<Control> controls;
    std::vector<ControlId> tab_order;
    ControlId first_focus = ControlId::None;  // None: no control has the keyboard at first
    bool closing_ends_program = true;
};

const FormLayout& form_layout(FormId id);
std::string_view form_name(FormId id);

// Twips to pixels at the screen's logical dots per inch (15 twips are one
// pixel at 96 dpi).
int twips_to_pixels(int twips, double logical_dpi);

}  // namespace fsf::forms
