// A box wired through the lookup, as a form wires it, with the messages it
// showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"

namespace fsf::test {

struct WiredBox {
    WiredBox(DataForm form, std::string_view name, CalculationCase& c) {
        check = box_check(form, name, c, messages);
        box.set_check(check);
    }
    // What typing, deleting or pasting does: the box's text becomes `text`.
    void type(std::string_view text) { box.set_text(text); }

    RecordingMessages messages;
    BoxCheck check;
    MemoryBox box;
};

inline const char* form_name(DataForm form) {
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

}  // namespace fsf::test
