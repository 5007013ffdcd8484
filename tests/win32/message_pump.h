// The Windows tests' message loop: runs it until a condition holds, as the
// program's own loop would deliver the messages meanwhile.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "win32_front_end.h"

namespace fsf::forms::win32_test {

// Runs the message loop until `done` holds or `ms` have passed.
inline bool pump_until(const std::function<bool()>& done, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        Win32FrontEnd::pump();
    }
    return true;
}

}  // namespace fsf::forms::win32_test
