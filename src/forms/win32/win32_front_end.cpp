#include "win32_front_end.h"

#include <cstdio>

#include "platform_text.h"
#include "win32_menus.h"

namespace fsf::forms {

namespace {

constexpr UINT_PTR kTimer1 = 1;

double screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

namespace {

// The form that a message box or dialog interrupts.
HWND active_form() {
    Win32Form* form = Win32Form::of(GetActiveWindow());
    return form ? form->hwnd() : nullptr;
}

// Shows a message box or dialog through `show(owner)`, with the keyboard
// given back afterwards to the form it interrupted (form_behaviour.h); the
// form gives it to its control.
template <class Show>
void around_message(KeyboardReturn<HWND>& return_to, Show show) {
    return_to.around(
        active_form(), [](HWND form) { return IsWindowVisible(form) != FALSE; }, show,
        [](HWND form) {
            SetForegroundWindow(form);
            SetActiveWindow(form);
        });
}

}  // namespace

void WindowsMessages::show(std::string_view text) {
    around_message(return_to_, [&](HWND owner) {
        MessageBoxW(owner, wide_from_text(text).c_str(), kProgramTitle, MB_OK);
    });
}

Win32FrontEnd::Win32FrontEnd(double dpi)
    : fonts_(std::make_unique<GdiFonts>(dpi > 0 ? dpi : screen_dpi())) {}

HWND Win32FrontEnd::timer_window() {
    // Made when Timer1 is first armed, which is after the mode form: every
    // window made before it delays the first form.
    if (timer_window_) return timer_window_;
    static const wchar_t* const timer_class = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32FrontEnd::timer_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"fieldstrength timer";
        RegisterClassExW(&wc);
        return wc.lpszClassName;
    }();
    timer_window_ = CreateWindowExW(0, timer_class, L"Timer1", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(timer_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return timer_window_;
}

Win32FrontEnd::~Win32FrontEnd() {
    if (timer_window_) {
        KillTimer(timer_window_, kTimer1);
        DestroyWindow(timer_window_);
    }
}

std::unique_ptr<FormWindow> Win32FrontEnd::create_form(const FormLayout& layout,
                                                       FormEvents& events) {
    return std::make_unique<Win32Form>(*fonts_, layout, events);
}

void Win32FrontEnd::start_timer(int interval_ms, std::function<void()> tick) {
    shot_.arm(std::move(tick));
    interval_ = interval_ms;
    // The same timer again: armed anew.
    SetTimer(timer_window(), kTimer1, static_cast<UINT>(interval_ms), nullptr);
}

void Win32FrontEnd::tick() {
    if (!shot_.armed()) return;
    // The system's timer repeats: one shot.
    KillTimer(timer_window_, kTimer1);
    shot_.fire();
}

LRESULT CALLBACK Win32FrontEnd::timer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == kTimer1) {
        if (auto* self = reinterpret_cast<Win32FrontEnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->tick();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32FrontEnd::end_program() {
    std::fflush(nullptr);
    ExitProcess(0);
}

// A dialog of the menus belongs to the active form alone, never to the form
// of an earlier message: each has its own keyboard return.
std::optional<std::filesystem::path> Win32FrontEnd::open_file(const FileDialog& dialog) {
    KeyboardReturn<HWND> return_to;
    std::optional<std::filesystem::path> file;
    around_message(return_to, [&](HWND owner) { file = open_file_dialog(owner, dialog); });
    return file;
}

std::optional<std::filesystem::path> Win32FrontEnd::save_file(const FileDialog& dialog) {
    KeyboardReturn<HWND> return_to;
    std::optional<std::filesystem::path> file;
    around_message(return_to, [&](HWND owner) { file = save_file_dialog(owner, dialog); });
    return file;
}

void Win32FrontEnd::set_clipboard_text(std::string_view text) {
    if (!put_on_clipboard(active_form(), text)) {
        messages_.show("The results could not be put on the clipboard.");
    }
}

void Win32FrontEnd::show_titled(std::string_view title, std::string_view text) {
    KeyboardReturn<HWND> return_to;
    around_message(return_to, [&](HWND owner) {
        MessageBoxW(owner, wide_from_text(text).c_str(), wide_from_text(title).c_str(), MB_OK);
    });
}

void Win32FrontEnd::dispatch(MSG& msg) {
    if (Win32Form* form = Win32Form::of(msg.hwnd)) {
        if (form->pre_translate(msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Win32FrontEnd::pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

int Win32FrontEnd::run() {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        dispatch(msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace fsf::forms
