// The menus of the Windows forms: every form but Wait has its menu bar with
// the table's items, the client area and its controls stay as the table
// says, and a menu command or its shortcut reaches the walk.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "calculation_library.h"
#include "caption_fit.h"
#include "chosen_library.h"
#include "platform_text.h"
#include "message_pump.h"
#include "win32_front_end.h"
#include "win32_menus.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using forms_test::chosen;
using forms_test::Chosen;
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
    fs::path dir;
    RecordingMessages messages;
    int ends = 0;
    EntryLibrary library{&forms_test::chosen_entry};
    std::unique_ptr<Win32Walk> walk;

    MenuRun() {
        chosen() = Chosen{};
        dir = fs::temp_directory_path() / L"fsf_win32_menus";
        fs::remove_all(dir);
        fs::create_directories(dir);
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
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool visible(FormId id) const { return walk->form(id) && walk->form(id)->visible(); }
    void click(FormId id, const char* name) const {
        SendMessageW(walk->form(id)->control(name), BM_CLICK, 0, 0);
    }
};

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
                    EXPECT_EQ(GetMenuItemID(popup, static_cast<int>(k)),
                              static_cast<UINT>(command_number(item.command)));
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
                 MAKEWPARAM(command_number(MenuCommand::Exit), 0), 0);
    EXPECT_EQ(run.ends, 1);
    // A control's own command is no menu command.
    run.click(FormId::In_1, "PB_CONTINUE");
    EXPECT_TRUE(run.visible(FormId::In_2));
    EXPECT_EQ(run.ends, 1);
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
    HWND exit = out->control("PB_EXIT");
    SetFocus(exit);
    ctrl_key(exit, 'C');
    const std::wstring all = clipboard_text();
    EXPECT_EQ(all.substr(0, 28), L"Results\r\nMode of calculation") << all;
    EXPECT_NE(all.find(L"\r\nDistance Tx - Rx:\t"), std::wstring::npos) << all;
    EXPECT_NE(all.find(L"\r\nTransmitter data\r\n"), std::wstring::npos) << all;

    HWND tx = out->control("TX_N_TXT");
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

}  // namespace
}  // namespace fsf::forms
