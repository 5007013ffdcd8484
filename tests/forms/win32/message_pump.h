// The Windows tests' message loop: runs it until a condition holds, as the
// program's own loop would deliver the messages meanwhile, and keys sent
// through it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "win32_front_end.h"

namespace fsf::forms::win32_test {

// How long a condition may take to come true before the test gives up on
// it: far beyond what it takes on a loaded machine, only so that a fault
// fails the test instead of hanging it.
inline constexpr int kPatienceMs = 60000;

// Runs the message loop until `done` holds; false where it still does not
// after `ms`, which the caller fails on.
[[nodiscard]] inline bool pump_until(const std::function<bool()>& done, int ms = kPatienceMs) {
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

// Alt pressed and released with no other key between, on `target`, as the
// message loop gets it: system keys, Alt held in the thread's keyboard
// state meanwhile. The system takes it to the form's menu bar, where it
// waits for the user's next key; a request to leave menus, queued first,
// is that next step here, so that the call returns.
inline void alt_alone(HWND target) {
    PostMessageW(GetAncestor(target, GA_ROOT), WM_CANCELMODE, 0, 0);
    BYTE state[256] = {};
    for (const bool down : {true, false}) {
        GetKeyboardState(state);
        state[VK_MENU] = state[VK_LMENU] = down ? 0x80 : 0;
        SetKeyboardState(state);
        MSG m{};
        m.hwnd = target;
        m.message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        m.wParam = VK_MENU;
        // Scan code 0x38; "Alt held" on the press, "was down, going up" on
        // the release.
        m.lParam = static_cast<LPARAM>(down ? 0x20380001u : 0xC0380001u);
        Win32FrontEnd::dispatch(m);
    }
    Win32FrontEnd::pump();
}

}  // namespace fsf::forms::win32_test
