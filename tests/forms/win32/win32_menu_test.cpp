// The menus of the Windows forms: every form but Wait has its menu bar with
// the table's items, the client area and its controls stay as the table
// says, a menu command or its shortcut reaches the walk, and the keys that
// the system's dialog keyboard turns into commands of its own (Enter,
// Escape) or hands to the menu bar (Alt) choose no command.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calculation_library.h"
#include "caption_fit.h"
#include "chosen_library.h"
#include "message_pump.h"
#include "named_control.h"
#include "platform_text.h"
#include "scratch_directory.h"
#include "win32_front_end.h"
#include "win32_menus.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using forms_test::chosen;
using forms_test::Chosen;
using win32_test::alt_alone;
using win32_test::key;
using win32_test::pump_until;

// Ctrl held in the thread's keyboard state while a key goes through the
// message loop, as the user presses Ctrl+letter.
void ctrl_key(HWND target, WPARAM vk) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    SetKeyboardState(state);
    win32_test::key(target, vk);
    state[VK_CONTROL] = state[VK_LCONTROL] = 0;
    SetKeyboardState(state);
}

std::wstring clipboard_text() {
    std::wstring out;
    if (!OpenClipboard(nullptr)) return L"<no clipboard>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* text = static_cast<const wchar_t*>(GlobalLock(h))) {
            out = text;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

void set_clipboard(const std::wstring& text) { put_on_clipboard(nullptr, text_from_wide(text)); }

std::wstring menu_item_text(HMENU menu, UINT position) {
    wchar_t buffer[256] = {};
    GetMenuStringW(menu, position, buffer, 256, MF_BYPOSITION);
    return buffer;
}

struct MenuRun {
    fsf::test::ScratchDirectory scratch{"win32_menus"};
    const fs::path dir = scratch.path();
    RecordingMessages messages;
    int ends = 0;
    EntryLibrary library{&forms_test::chosen_entry};
    std::unique_ptr<Win32Walk> walk;

    MenuRun() {
        chosen() = Chosen{};
        WalkOptions o;
        o.program_dir = dir;
        o.library = &library;
        o.messages = &messages;
        o.end_program = [this] { ++ends; };
        walk = std::make_unique<Win32Walk>(std::move(o));
        walk->start();
    }
    ~MenuRun() {
        walk.reset();
        chosen() = Chosen{};
    }
    bool visible(FormId id) const { return walk->form(id) && walk->form(id)->visible(); }
    void click(FormId id, const char* name) const {
        SendMessageW(walk->form(id)->control(test::named(name)), BM_CLICK, 0, 0);
    }
    HWND control(FormId id, const char* name) const {
        return walk->form(id) ? walk->form(id)->control(test::named(name)) : nullptr;
    }
    // The forms on the screen, in the order of kAllForms.
    std::vector<FormId> on_screen() const {
        std::vector<FormId> shown;
        for (FormId id : kAllForms) {
            if (visible(id)) shown.push_back(id);
        }
        return shown;
    }
    // From the mode form on to `id` as the user goes there: In_3 and
    // Output_L in a line mode, the result forms after their run.
    void reach(FormId id) {
        const bool line = id == FormId::In_3 || id == FormId::Output_L;
        if (id == FormId::In_1) return;
        if (line) click(FormId::In_1, "Option10");
        click(FormId::In_1, "PB_CONTINUE");
        if (id == FormId::In_2) return;
        click(FormId::In_2, "PB_Continue");
        if (id == FormId::In_3 || id == FormId::In_4) return;
        click(line ? FormId::In_3 : FormId::In_4, line ? "Do_It" : "DoIt");
        ASSERT_TRUE(pump_until([&] { return visible(id); })) << form_layout(id).name;
    }
};

// Every window but the forms that becomes active while it watches (a file
// dialog, a message box), by its title. Each is cancelled as soon as it
// comes, so that a key that opens one fails the test instead of waiting for
// a user who is not there.
class DialogWatch {
  public:
    DialogWatch() {
        watch_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, &DialogWatch::hook, nullptr, GetCurrentThreadId());
    }
    ~DialogWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
        watch_ = nullptr;
    }
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;
    bool watching() const { return hook_ != nullptr; }
    std::vector<std::string> titles;

  private:
    static LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp) {
        if (code == HCBT_ACTIVATE && watch_) {
            HWND w = reinterpret_cast<HWND>(wp);
            if (!Win32Form::of(w)) {
                wchar_t title[256] = {};
                GetWindowTextW(w, title, 256);
                watch_->titles.push_back(text_from_wide(title));
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline DialogWatch* watch_ = nullptr;
    HHOOK hook_ = nullptr;
};

enum class Press { Escape, Return, AltAlone };

const char* press_name(Press p) {
    switch (p) {
        case Press::Escape:
            return "Escape";
        case Press::Return:
            return "Return";
        case Press::AltAlone:
            return "Alt alone";
    }
    return "?";
}

// What a key that the forms ignore must leave as it found: no dialog, the
// same forms on the screen with the same control focused, the mode and the
// clipboard as they were, no run and no end of the program.
void expect_nothing_follows(MenuRun& run, FormId id, const char* name, Press press) {
    SCOPED_TRACE(form_layout(id).name + " " + name + ": " + press_name(press));
    HWND target = run.control(id, name);
    ASSERT_NE(target, nullptr);
    SetFocus(target);
    ASSERT_EQ(GetFocus(), target);
    set_clipboard(L"untouched");
    const std::vector<FormId> shown = run.on_screen();
    const int mode = run.walk->walk().calculation_case().CMODE;
    const int calls = chosen().calls;
    const std::size_t messages = run.messages.texts.size();
    DialogWatch watch;
    ASSERT_TRUE(watch.watching());
    switch (press) {
        case Press::Escape:
            key(target, VK_ESCAPE);
            break;
        case Press::Return:
            key(target, VK_RETURN);
            break;
        case Press::AltAlone:
            alt_alone(target);
            break;
    }
    // A dialog that the key opened has come and gone inside the key's
    // dispatch; whatever else it queued has run once the queue is empty.
    Win32FrontEnd::pump();
    EXPECT_EQ(watch.titles, std::vector<std::string>{});
    EXPECT_EQ(run.on_screen(), shown);
    EXPECT_EQ(GetFocus(), target);
    EXPECT_EQ(run.walk->walk().calculation_case().CMODE, mode);
    EXPECT_EQ(clipboard_text(), L"untouched");
    EXPECT_EQ(chosen().calls, calls);
    EXPECT_EQ(run.messages.texts.size(), messages);
    EXPECT_EQ(run.ends, 0);
}

// The item on the form's menu bar chosen as the user chooses it, found by
// the text the user reads: the form gets the item's own identifier.
void choose_menu_item(HWND form, const MenuItem& item) {
    HMENU bar = GetMenu(form);
    for (int m = 0; m < GetMenuItemCount(bar); ++m) {
        HMENU popup = GetSubMenu(bar, m);
        for (int k = 0; k < GetMenuItemCount(popup); ++k) {
            if (menu_item_text(popup, static_cast<UINT>(k)) != menu_text(item)) continue;
            SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetMenuItemID(popup, k), 0), 0);
            return;
        }
    }
    ADD_FAILURE() << "no item " << plain_caption(item) << " on the menu bar";
}

TEST(Menus, EveryFormButWaitHasItsMenuBarAndKeepsItsClientArea) {
    MenuRun run;
    for (FormId id : kAllForms) {
        const FormLayout& layout = form_layout(id);
        SCOPED_TRACE(layout.name);
        Win32Form& form = run.walk->created(id);
        HWND hwnd = form.hwnd();
        HMENU bar = GetMenu(hwnd);
        const auto& menus = form_menus(id);
        if (menus.empty()) {
            EXPECT_EQ(bar, nullptr);
        } else {
            ASSERT_NE(bar, nullptr);
            ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(menus.size()));
            for (std::size_t m = 0; m < menus.size(); ++m) {
                EXPECT_EQ(menu_item_text(bar, static_cast<UINT>(m)),
                          wide_from_text(menus[m].title));
                HMENU popup = GetSubMenu(bar, static_cast<int>(m));
                ASSERT_NE(popup, nullptr);
                ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(menus[m].items.size()));
                for (std::size_t k = 0; k < menus[m].items.size(); ++k) {
                    const MenuItem& item = menus[m].items[k];
                    const UINT id = GetMenuItemID(popup, static_cast<int>(k));
                    EXPECT_EQ(id, menu_item_id(item.command));
                    // Clear of the dialog keyboard's commands and of every
                    // control of the form.
                    EXPECT_GT(id, static_cast<UINT>(IDTIMEOUT));
                    EXPECT_EQ(GetDlgItem(hwnd, static_cast<int>(id)), nullptr);
                    EXPECT_EQ(menu_item_text(popup, static_cast<UINT>(k)), menu_text(item));
                }
            }
        }
        // The client area is the table's, the menu bar above it.
        const double dpi = run.walk->front_end().dpi();
        RECT client{};
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, twips_to_pixels(layout.width, dpi));
        EXPECT_EQ(client.bottom, twips_to_pixels(layout.height, dpi));
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            RECT r{};
            GetWindowRect(form.control_at(i), &r);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
            const PixelRect want = pixel_rect(layout.controls[i], dpi);
            EXPECT_EQ(r.left, want.left) << i;
            EXPECT_EQ(r.top, want.top) << i;
        }
    }
    // The items' captions as the user reads them.
    EXPECT_EQ(menu_text(*menu_item(FormId::In_1, MenuCommand::OpenCase)),
              L"&Open case\x2026\tCtrl+O");
    EXPECT_EQ(menu_text(*menu_item(FormId::Output_L, MenuCommand::SaveResultsAs)),
              L"Save &results as\x2026");
}

// The command of a chosen menu item reaches the walk: Exit ends the program.
TEST(Menus, AMenuCommandReachesTheWalk) {
    MenuRun run;
    ASSERT_TRUE(run.visible(FormId::In_1));
    SendMessageW(run.walk->form(FormId::In_1)->hwnd(), WM_COMMAND,
                 MAKEWPARAM(menu_item_id(MenuCommand::Exit), 0), 0);
    EXPECT_EQ(run.ends, 1);
    // A control's own command is no menu command.
    run.click(FormId::In_1, "PB_CONTINUE");
    EXPECT_TRUE(run.visible(FormId::In_2));
    EXPECT_EQ(run.ends, 1);
}

// What the system's dialog keyboard sends a window of its own accord, IDOK
// for Enter, IDCANCEL for Escape, or a dialog's other answers, chooses no
// command on a form that has them all.
TEST(Menus, TheDialogKeyboardsCommandsChooseNoMenuCommand) {
    MenuRun run;
    ASSERT_NO_FATAL_FAILURE(run.reach(FormId::Output_P));
    HWND form = run.walk->form(FormId::Output_P)->hwnd();
    set_clipboard(L"untouched");
    DialogWatch watch;
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        SendMessageW(form, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    SendMessageW(form, WM_COMMAND, MAKEWPARAM(IDTIMEOUT, BN_CLICKED), 0);
    Win32FrontEnd::pump();
    EXPECT_EQ(watch.titles, std::vector<std::string>{});
    EXPECT_EQ(clipboard_text(), L"untouched");
    EXPECT_EQ(run.on_screen(), std::vector<FormId>{FormId::Output_P});
    EXPECT_EQ(run.ends, 0);
}

// Ctrl+C on a result form copies the results, also in a result box without a
// selection; a box with a selection copies that.
TEST(Menus, CtrlCCopiesTheResultsWhereNoBoxHasASelection) {
    MenuRun run;
    run.click(FormId::In_1, "PB_CONTINUE");
    run.click(FormId::In_2, "PB_Continue");
    run.click(FormId::In_4, "DoIt");
    ASSERT_TRUE(pump_until([&] { return run.visible(FormId::Output_P); }));
    Win32Form* out = run.walk->form(FormId::Output_P);

    set_clipboard(L"before");
    HWND exit = out->control(ControlId::PB_EXIT);
    SetFocus(exit);
    ctrl_key(exit, 'C');
    const std::wstring all = clipboard_text();
    EXPECT_EQ(all.substr(0, 28), L"Results\r\nMode of calculation") << all;
    EXPECT_NE(all.find(L"\r\nDistance Tx - Rx:\t"), std::wstring::npos) << all;
    EXPECT_NE(all.find(L"\r\nTransmitter data\r\n"), std::wstring::npos) << all;

    HWND tx = out->control(ControlId::TX_N_TXT);
    SetFocus(tx);
    SendMessageW(tx, EM_SETSEL, 0, 0);
    set_clipboard(L"before");
    ctrl_key(tx, 'C');
    EXPECT_EQ(clipboard_text(), all);

    SetWindowTextW(tx, L"010E2030 50N3040");
    SendMessageW(tx, EM_SETSEL, 0, 4);
    set_clipboard(L"before");
    ctrl_key(tx, 'C');
    EXPECT_EQ(clipboard_text(), L"010E");
    EXPECT_EQ(run.ends, 0);
}

// Escape in a box of a form that can save the case, as in the Qt program,
// does nothing: the system's dialog keyboard makes it the command IDCANCEL,
// which is no menu item. Save case as, chosen on the menu, opens its dialog.
TEST(Keys, EscapeInABoxOpensNoSaveDialog) {
    const std::pair<FormId, const char*> boxes[] = {
        {FormId::In_2, "LONG_D"},       {FormId::In_2, "TX_SA"},        {FormId::In_3, "B_DIST"},
        {FormId::In_4, "D_YN"},         {FormId::Output_P, "TX_N_TXT"}, {FormId::Output_P, "D_TXT"},
        {FormId::Output_L, "TX_N_TXT"},
    };
    for (const auto& [id, box] : boxes) {
        MenuRun run;
        ASSERT_NO_FATAL_FAILURE(run.reach(id));
        ASSERT_NE(menu_item(id, MenuCommand::SaveCaseAs), nullptr);
        expect_nothing_follows(run, id, box, Press::Escape);
        DialogWatch watch;
        choose_menu_item(run.walk->form(id)->hwnd(), *menu_item(id, MenuCommand::SaveCaseAs));
        EXPECT_EQ(watch.titles, std::vector<std::string>{"Save case as"});
        EXPECT_TRUE(run.visible(id));
    }
}

// Return on a mode's option button does nothing, as in the Qt program: no
// "Open case" (the dialog keyboard's IDOK is no menu item), the mode kept
// and the mode form still there. Open case, chosen on the menu, opens its
// dialog.
TEST(Keys, ReturnOnAModeButtonOpensNothingAndTheModeFormStays) {
    for (const char* option : {"Option9", "Option10", "Option17"}) {
        MenuRun run;
        run.click(FormId::In_1, option);
        expect_nothing_follows(run, FormId::In_1, option, Press::Return);
        EXPECT_EQ(SendMessageW(run.control(FormId::In_1, option), BM_GETCHECK, 0, 0), BST_CHECKED);
        DialogWatch watch;
        choose_menu_item(run.walk->form(FormId::In_1)->hwnd(),
                         *menu_item(FormId::In_1, MenuCommand::OpenCase));
        EXPECT_EQ(watch.titles, std::vector<std::string>{"Open case"});
        EXPECT_TRUE(run.visible(FormId::In_1));
    }
}

// Every key that the Qt program leaves alone does nothing here either:
// Escape on each kind of control, Return where no push button has the focus
// (on one, Return presses it, as Space does, in both programs), and Alt
// pressed and released by itself, which takes the keyboard to the menu bar
// and opens nothing.
TEST(Keys, WhatTheQtProgramIgnoresOpensNothing) {
    struct Row {
        FormId form;
        const char* control;
        Press press;
    };
    const Row rows[] = {
        {FormId::In_1, "Option9", Press::Escape},
        {FormId::In_1, "PB_CONTINUE", Press::Escape},
        {FormId::In_2, "E_W", Press::Escape},
        {FormId::In_2, "PB_Continue", Press::Escape},
        {FormId::In_3, "I_MCR", Press::Escape},
        {FormId::In_4, "Cancel", Press::Escape},
        {FormId::Output_P, "PB_EXIT", Press::Escape},
        {FormId::Output_L, "PB_EXIT", Press::Escape},
        {FormId::In_1, "Option18", Press::Return},
        {FormId::In_2, "LONG_D", Press::Return},
        {FormId::In_3, "C_FR", Press::Return},
        {FormId::In_4, "RX_AZ", Press::Return},
        {FormId::Output_P, "RX_N_TXT", Press::Return},
        {FormId::Output_L, "TX_N_TXT", Press::Return},
        {FormId::In_1, "PB_CONTINUE", Press::AltAlone},
        {FormId::In_1, "Option10", Press::AltAlone},
        {FormId::In_2, "LAT_D", Press::AltAlone},
        {FormId::In_3, "Do_It", Press::AltAlone},
        {FormId::In_4, "DoIt", Press::AltAlone},
        {FormId::Output_P, "TX_N_TXT", Press::AltAlone},
        {FormId::Output_L, "PB_EXIT", Press::AltAlone},
    };
    for (const Row& row : rows) {
        MenuRun run;
        ASSERT_NO_FATAL_FAILURE(run.reach(row.form));
        expect_nothing_follows(run, row.form, row.control, row.press);
    }
}

}  // namespace
}  // namespace fsf::forms
