// Names of scratch directories: the suites of several build directories (and
// of other work trees) run at once on one machine, and a directory that two
// of them share is emptied by the one under the other's feet.
#pragma once

#include <string>

#include "linked_process.h"

namespace fsf::test {

// `name` made this test process's own.
inline std::string of_this_process(const std::string& name) {
    return name + "_" + std::to_string(platform::current_process_id());
}

}  // namespace fsf::test
