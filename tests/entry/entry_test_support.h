// A box wired through the lookup, as a form wires it, with the messages it
// showed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "named_control.h"

namespace fsf::test {

struct WiredBox {
    WiredBox(DataForm form, std::string_view name, CalculationCase& c) {
        check = box_check(form, named(name), c, messages);
        box.set_check(check);
    }
    // What typing, deleting or pasting does: the box's text becomes `text`.
    void type(std::string_view text) { box.set_text(text); }

    RecordingMessages messages;
    BoxCheck check;
    MemoryBox box;
};

}  // namespace fsf::test

namespace fsf::test {

// Texts typed one after another into one box. After each: the messages of
// that change in order, the field's whole text, and the box's text when the
// check rewrote it.
struct Step {
    std::string typed;
    std::vector<std::string> messages;
    std::string field;
    std::optional<std::string> box = std::nullopt;
};

struct BoxCase {
    DataForm form;
    std::string box;
    Field field;
    std::vector<Step> steps;
    std::optional<std::string> field_before = std::nullopt;
};

inline void run_box_cases(const std::vector<BoxCase>& cases) {
    for (const BoxCase& bc : cases) {
        CalculationCase c;
        if (bc.field_before) c.set(bc.field, *bc.field_before);
        WiredBox wired(bc.form, bc.box, c);
        ASSERT_TRUE(wired.check) << form_name(bc.form) << " " << bc.box;
        std::string typed_so_far;
        for (const Step& step : bc.steps) {
            typed_so_far += (typed_so_far.empty() ? "'" : ", '") + step.typed + "'";
            SCOPED_TRACE(std::string(form_name(bc.form)) + " " + bc.box + " typed " + typed_so_far);
            wired.messages.texts.clear();
            wired.type(step.typed);
            EXPECT_EQ(wired.messages.texts, step.messages);
            EXPECT_EQ(c.get(bc.field), step.field);
            EXPECT_EQ(wired.box.text(), step.box.value_or(step.typed));
        }
    }
}

}  // namespace fsf::test
