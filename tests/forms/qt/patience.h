// How long a Qt test waits for something that must come (a window shown or
// active, a run's result form, a dialog taking a name) before it fails. Only
// a hang takes this long: a slow or loaded machine merely gets there later.
#pragma once

namespace forms_test {

constexpr int kPatienceMs = 60000;

}  // namespace forms_test
