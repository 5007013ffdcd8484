// The Windows tests' message loop: runs it until a condition holds, as the
// program's own loop would deliver the messages meanwhile, and keys sent
// through it.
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

// A key pressed on `target` as the message loop gets it.
inline void key(HWND target, WPARAM vk) {
    for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
        MSG m{};
        m.hwnd = target;
        m.message = message;
        m.wParam = vk;
        m.lParam = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1;
        Win32FrontEnd::dispatch(m);
    }
    Win32FrontEnd::pump();
}

}  // namespace fsf::forms::win32_test
