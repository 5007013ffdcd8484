// A step that makes nothing, put beside a table's expected failure: nothing
// when the step was done, else its reason. A row that expects a failure then
// fails when the step succeeds, and the other way round.
#pragma once

#include <optional>
#include <string>

#include "outcome.h"

namespace fsf::test {

template <class Reason>
std::optional<std::string> failure_text(const Outcome<void, Reason>& step) {
    if (step) return std::nullopt;
    return reason_of(step);
}

}  // namespace fsf::test
