// Test tables name controls as the toolkits' object names spell them. A
// spelling that no form has is a fault of the test: it stops the test
// program at once, naming the spelling.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "control_names.h"

namespace fsf::test {

inline ControlId named(std::string_view name) {
    const std::optional<ControlId> id = control_id(name);
    if (!id) {
        std::fprintf(stderr, "no control is named \"%.*s\"\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    return *id;
}

}  // namespace fsf::test
