// The lookup through which every box on the three data-entry forms finds its
// check. The forms and the recall wire boxes through this and nothing else.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "box.h"
#include "calculation_case.h"
#include "control_names.h"

namespace fsf {

enum class DataForm { In_2, In_3, In_4 };

// The form's own name: "In_2", "In_3" or "In_4".
constexpr const char* form_name(DataForm form) {
    switch (form) {
        case DataForm::In_2:
            return "In_2";
        case DataForm::In_3:
            return "In_3";
        case DataForm::In_4:
            return "In_4";
    }
    return "?";
}

// The scalars that a box may fill instead of a field.
enum class Scalar { D_YN, B_DIST };

using BoxCheck = std::function<void(Box&)>;

// The check of the box `box` on `form`, bound to the calculation case and the
// messages (both must outlive the check). Empty when the form has no such box.
BoxCheck box_check(DataForm form, ControlId box, CalculationCase& c, Messages& messages);

// Every box of the three forms in Tab order, with what it fills: a field (for
// the coordinate boxes the station's coordinates field) or a scalar.
struct BoxListing {
    DataForm form;
    ControlId box;
    std::optional<Field> field;
    std::optional<Scalar> scalar;
    // For a box of a station's coordinates: the characters of the field it
    // owns, as an offset into the field and a width.
    std::optional<std::pair<std::size_t, std::size_t>> coordinate_part;
};
const std::vector<BoxListing>& box_listing();

}  // namespace fsf
