// The Windows program's front end: the forms as windows of the platform's
// own controls, Timer1 as a window timer, the system's message boxes, the
// message loop with the forms' keyboard, and the walk on them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "form_behaviour.h"
#include "front_end.h"
#include "gdi_text.h"
#include "walk.h"
#include "win32_form.h"

namespace fsf::forms {

// The title of every message box.
inline constexpr const wchar_t* kProgramTitle = L"fieldstrength";

// The system's message box with one OK, no icon and the program's title,
// owned by the form it interrupts; the keyboard goes back to that form.
class WindowsMessages : public Messages {
  public:
    void show(std::string_view text) override;

  private:
    KeyboardReturn<HWND> return_to_;
};

class Win32FrontEnd : public FrontEnd {
  public:
    // The forms at the screen's logical dots per inch, or at `dpi` where it
    // is given (to see them as a screen of that density shows them).
    explicit Win32FrontEnd(double dpi = 0);
    ~Win32FrontEnd() override;
    Win32FrontEnd(const Win32FrontEnd&) = delete;
    Win32FrontEnd& operator=(const Win32FrontEnd&) = delete;

    std::unique_ptr<FormWindow> create_form(const FormLayout& layout, FormEvents& events) override;
    void start_timer(int interval_ms, std::function<void()> tick) override;
    Messages& messages() override { return messages_; }
    [[noreturn]] void end_program() override;
    std::optional<std::filesystem::path> open_file(const FileDialog& dialog) override;
    std::optional<std::filesystem::path> save_file(const FileDialog& dialog) override;
    void set_clipboard_text(std::string_view text) override;
    void show_titled(std::string_view title, std::string_view text) override;

    // The message loop until WM_QUIT; its exit code.
    int run();
    // One message, through the keyboard of the form it is for.
    static void dispatch(MSG& msg);
    // Every message that waits, dispatched; returns when none is left.
    static void pump();

    // The screen's logical dots per inch, by which twips become pixels.
    double dpi() const { return fonts_->dpi(); }
    bool timer_armed() const { return shot_.armed(); }
    int timer_interval() const { return interval_; }

  private:
    static LRESULT CALLBACK timer_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The window that Timer1 ticks in, made at the first need.
    HWND timer_window();
    void tick();

    std::unique_ptr<GdiFonts> fonts_;
    HWND timer_window_ = nullptr;
    OneShot shot_;
    int interval_ = 0;
    WindowsMessages messages_;
};

// The walk on Windows forms, with the forms reachable as windows.
class Win32Walk {
  public:
    explicit Win32Walk(WalkOptions options) : walk_(front_end_, std::move(options)) {}

    void start() { walk_.start(); }
    // The form if it has been created, else null.
    Win32Form* form(FormId id) const { return static_cast<Win32Form*>(walk_.form(id)); }
    Win32Form& created(FormId id) { return static_cast<Win32Form&>(walk_.created(id)); }
    Walk& walk() { return walk_; }
    Win32FrontEnd& front_end() { return front_end_; }

  private:
    Win32FrontEnd front_end_;
    Walk walk_;
};

}  // namespace fsf::forms
