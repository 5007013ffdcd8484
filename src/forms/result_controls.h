// The result forms' value controls as the forms know them. The values come
// from below the forms, named by the same spelling; this is the one place
// where the two lists meet, so a value without its control fails the build.
#pragma once

#include "control_names.h"
#include "result_texts.h"

namespace fsf::forms {

constexpr ControlId control_of(ResultControl control) {
    switch (control) {
#define FSF_RESULT_CONTROL_CASE(n) \
    case ResultControl::n:         \
        return ControlId::n;
        FSF_RESULT_CONTROLS(FSF_RESULT_CONTROL_CASE)
#undef FSF_RESULT_CONTROL_CASE
    }
    return ControlId::None;
}

}  // namespace fsf::forms
