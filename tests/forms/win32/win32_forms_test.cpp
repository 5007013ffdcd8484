// The Windows forms driven through window messages: every form against its
// table (control kinds, texts, pixel rectangles at 96 dpi, looks, Tab
// order), the keyboard, both journeys through the walk, a box check's nested
// run through a real edit control, the system's message boxes and the
// library found beside the program.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box.h"
#include "calculation_library.h"
#include "chosen_library.h"
#include "message_pump.h"
#include "named_control.h"
#include "platform_text.h"
#include "scratch_directory.h"
#include "win32_front_end.h"

namespace fsf::forms {
namespace {

namespace fs = std::filesystem;
using forms_test::chosen;
using forms_test::Chosen;
using win32_test::key;
using win32_test::pump_until;

std::wstring window_text(HWND w) {
    wchar_t buffer[4096] = {};
    GetWindowTextW(w, buffer, 4096);
    return buffer;
}

std::wstring class_of(HWND w) {
    wchar_t buffer[64] = {};
    GetClassNameW(w, buffer, 64);
    std::wstring name = buffer;
    std::transform(name.begin(), name.end(), name.begin(), ::towlower);
    return name;
}

RECT rect_in_form(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class NoEvents : public FormEvents {
  public:
    void clicked(FormId, ControlId button) override { clicks.emplace_back(control_name(button)); }
    void option_chosen(FormId, int mode) override { modes.push_back(mode); }
    void closed(FormId) override { ++closes; }
    void menu_chosen(FormId, MenuCommand command) override { commands.push_back(command); }
    std::vector<std::string> clicks;
    std::vector<MenuCommand> commands;
    std::vector<int> modes;
    int closes = 0;
};

// One program run in the test process: the real walk on Windows forms, with
// the chosen library (or the library file beside the program), recorded
// messages and an end that only counts.
struct ProgramRun {
    // The program's directory: its own, or the one a test has furnished.
    fsf::test::ScratchDirectory scratch{"win32_forms"};
    fs::path dir;
    RecordingMessages messages;
    int ends = 0;
    EntryLibrary library{&forms_test::chosen_entry};
    std::unique_ptr<Win32Walk> walk;

    explicit ProgramRun(bool library_beside_program = false, fs::path program_dir = {}) {
        chosen() = Chosen{};
        dir = program_dir.empty() ? scratch.path() : program_dir;
        WalkOptions o;
        o.program_dir = dir;
        o.library = library_beside_program ? nullptr : &library;
        o.messages = &messages;
        o.end_program = [this] { ++ends; };
        walk = std::make_unique<Win32Walk>(std::move(o));
        walk->start();
    }
    ~ProgramRun() {
        walk.reset();
        chosen() = Chosen{};
    }
    Win32Form* form(FormId id) const { return walk->form(id); }
    bool visible(FormId id) const { return form(id) && form(id)->visible(); }
    HWND control(FormId id, ControlId c) const { return form(id) ? form(id)->control(c) : nullptr; }
    HWND control(FormId id, const char* name) const { return control(id, test::named(name)); }
    void click(FormId id, const char* name) const {
        HWND w = control(id, name);
        ASSERT_NE(w, nullptr) << name;
        SendMessageW(w, BM_CLICK, 0, 0);
    }
    // Typed into the box one character at a time.
    void type(FormId id, const char* box, const std::wstring& text) const {
        HWND w = control(id, box);
        ASSERT_NE(w, nullptr) << box;
        SetFocus(w);
        for (wchar_t ch : text) SendMessageW(w, WM_CHAR, ch, 1);
    }
    std::string text(FormId id, const char* name) const {
        return text_from_wide(window_text(control(id, name)));
    }
    CalculationCase& calculation_case() { return walk->walk().calculation_case(); }
};

// Where a text's ink ends when drawn as the static control draws it, in the
// control's font on a screen-like canvas, free to run past `width`.
struct Ink {
    int right = 0, bottom = 0;
};
Ink ink_of(HWND control, HFONT font, const std::wstring& text, int width, bool wrap) {
    HDC screen = GetDC(control);
    HDC dc = CreateCompatibleDC(screen);
    const int canvas_w = width + 400, canvas_h = 200;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = canvas_w;
    info.bmiHeader.biHeight = -canvas_h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old_bitmap = SelectObject(dc, canvas);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill_n(pixels, canvas_w * canvas_h, 0xFFFFFFFFu);
    const HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT r{0, 0, width, canvas_h};
    DrawTextW(dc, text.c_str(), -1, &r,
              DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP | (wrap ? DT_WORDBREAK : 0));
    GdiFlush();
    Ink ink;
    for (int y = 0; y < canvas_h; ++y) {
        for (int x = 0; x < canvas_w; ++x) {
            if ((pixels[y * canvas_w + x] & 0xFF) < 0x80) {
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    }
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(control, screen);
    return ink;
}

bool in_tab_order(const FormLayout& f, ControlId id) {
    return id != ControlId::None &&
           std::find(f.tab_order.begin(), f.tab_order.end(), id) != f.tab_order.end();
}

// Every form at `dpi`: its controls' kinds, texts, pixel rectangles, looks,
// fonts and Tab order against the table.
void check_every_form(double dpi) {
    Win32FrontEnd front_end(dpi);
    ASSERT_EQ(front_end.dpi(), dpi);
    NoEvents events;
    HDC dc = CreateCompatibleDC(nullptr);
    for (FormId id : kAllForms) {
        const FormLayout& layout = form_layout(id);
        SCOPED_TRACE(layout.name);
        auto window = front_end.create_form(layout, events);
        auto& form = static_cast<Win32Form&>(*window);
        HWND hwnd = form.hwnd();
        EXPECT_EQ(window_text(hwnd), wide_from_text(layout.caption));
        RECT client{};
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, twips_to_pixels(layout.width, dpi));
        EXPECT_EQ(client.bottom, twips_to_pixels(layout.height, dpi));
        EXPECT_FALSE(form.visible()) << "built hidden";
        EXPECT_TRUE(form.fits().empty()) << "nothing measured before the form shows";
        // Shown: centred in the free area, its captions fitted.
        form.show_placed();
        EXPECT_TRUE(form.visible());
        ASSERT_EQ(form.fits().size(), layout.controls.size());
        RECT work{}, outer{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(hwnd, &outer);
        EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1);
        EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1);

        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            const Control& c = layout.controls[i];
            HWND w = form.control_at(i);
            SCOPED_TRACE(c.id == ControlId::None ? c.caption : std::string(c.name()));
            ASSERT_NE(w, nullptr);
            const LONG style = GetWindowLongW(w, GWL_STYLE);
            switch (c.kind) {
                case ControlKind::Label:
                    EXPECT_EQ(class_of(w), L"static");
                    EXPECT_TRUE(style & SS_NOPREFIX);
                    EXPECT_EQ(style & SS_TYPEMASK, c.look == Look::ValueRight ? SS_RIGHT
                                                   : form.fits()[i].wrap      ? SS_LEFT
                                                                              : SS_LEFTNOWORDWRAP);
                    break;
                case ControlKind::TextBox: {
                    EXPECT_EQ(class_of(w), L"edit");
                    const bool result = c.look == Look::ResultBox ||
                                        c.look == Look::ResultBoxRight ||
                                        c.look == Look::ResultBoxScrollBar;
                    EXPECT_EQ((style & ES_READONLY) != 0, result);
                    EXPECT_EQ((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, !result);
                    EXPECT_EQ(SendMessageW(w, EM_GETLIMITTEXT, 0, 0), 32767);
                    break;
                }
                case ControlKind::Option:
                    EXPECT_EQ(class_of(w), L"button");
                    // The plain kind: the form keeps the one check itself.
                    EXPECT_EQ(style & BS_TYPEMASK, BS_RADIOBUTTON);
                    break;
                case ControlKind::Button:
                    EXPECT_EQ(class_of(w), L"button");
                    // The focused one wears the default frame.
                    EXPECT_EQ(style & BS_TYPEMASK,
                              GetFocus() == w ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
                    break;
            }
            EXPECT_EQ(window_text(w), wide_from_text(c.caption));
            const PixelRect want = pixel_rect(c, dpi);
            const RECT got = rect_in_form(w);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right - got.left, want.width);
            EXPECT_EQ(got.bottom - got.top, want.height);
            EXPECT_EQ((style & WS_TABSTOP) != 0, in_tab_order(layout, c.id));

            // Every caption whole in its room, in the font the control got.
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
            ASSERT_NE(font, nullptr);
            if (c.kind != ControlKind::TextBox && !c.caption.empty()) {
                EXPECT_TRUE(form.fits()[i].fits);
                PixelRect room = text_room(layout, i, dpi);
                if (c.kind != ControlKind::Label) {
                    GdiFonts fonts(dpi);
                    const PixelRect area = GdiCaptionToolkit(fonts, form_family())
                                               .caption_area(c.kind, want.width, want.height);
                    room.width = std::min(room.width, area.width);
                    room.height = std::min(room.height, area.height);
                }
                const Ink ink =
                    ink_of(w, font, wide_from_text(c.caption), room.width, form.fits()[i].wrap);
                EXPECT_LE(ink.right, room.width);
                EXPECT_LE(ink.bottom, room.height);
            }

            // The looks, as the form colours its controls.
            SetTextColor(dc, RGB(1, 2, 3));
            SetBkColor(dc, RGB(1, 2, 3));
            const UINT colour_message = c.kind == ControlKind::TextBox && !(style & ES_READONLY)
                                            ? WM_CTLCOLOREDIT
                                            : WM_CTLCOLORSTATIC;
            const LRESULT brush = SendMessageW(hwnd, colour_message, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(w));
            EXPECT_NE(brush, 0);
            switch (c.look) {
                case Look::Value:
                case Look::ValueRight:
                    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
                    break;
                case Look::ResultBox:
                case Look::ResultBoxRight:
                case Look::ResultBoxScrollBar:
                    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
                    EXPECT_EQ(GetBkColor(dc),
                              GetSysColor(c.look == Look::ResultBoxScrollBar ? COLOR_SCROLLBAR
                                                                             : COLOR_MENU));
                    break;
                case Look::VersionValue:
                    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
                    EXPECT_EQ(GetBkColor(dc), RGB(0xD3, 0xD3, 0xD3));
                    break;
                case Look::Alarm:
                    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
                    EXPECT_EQ(form.fits()[i].point_size, 18.0);
                    break;
                case Look::Plain:
                    EXPECT_NE(GetTextColor(dc), RGB(0, 0, 255));
                    break;
            }
        }

        // Where rows overlap, no label's first line lies under a control
        // stacked above it (a label's text stands at the top of its
        // rectangle); a value label is tried with a value in it.
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            const Control& c = layout.controls[i];
            if (c.kind != ControlKind::Label) continue;
            SCOPED_TRACE(c.id == ControlId::None ? c.caption : std::string(c.name()));
            HWND w = form.control_at(i);
            const RECT r = rect_in_form(w);
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
            const std::wstring text = c.caption.empty() ? L"-88.88" : wide_from_text(c.caption);
            const Ink ink = ink_of(w, font, text, r.right - r.left, form.fits()[i].wrap);
            const int ink_width = std::min<int>(ink.right, r.right - r.left);
            RECT band{r.left, r.top, r.left + ink_width,
                      r.top + std::min<int>(ink.bottom, r.bottom - r.top)};
            if (c.look == Look::ValueRight)
                band = {r.right - ink_width, band.top, r.right, band.bottom};
            for (HWND above = GetWindow(w, GW_HWNDPREV); above;
                 above = GetWindow(above, GW_HWNDPREV)) {
                const RECT o = rect_in_form(above);
                RECT both{};
                EXPECT_FALSE(IntersectRect(&both, &band, &o))
                    << "under the control at " << o.left << "," << o.top;
            }
        }

        // The first control focused, and Tab going round the table's order.
        EXPECT_EQ(GetFocus(),
                  layout.first_focus == ControlId::None ? hwnd : form.control(layout.first_focus));
        if (!layout.tab_order.empty()) {
            HWND at = form.control(layout.tab_order.front());
            for (std::size_t k = 1; k <= layout.tab_order.size(); ++k) {
                at = GetNextDlgTabItem(hwnd, at, FALSE);
                EXPECT_EQ(at, form.control(layout.tab_order[k % layout.tab_order.size()]))
                    << "after " << control_name(layout.tab_order[k - 1]);
            }
        }
        form.hide();
        EXPECT_FALSE(form.visible());
    }
    DeleteDC(dc);
    EXPECT_TRUE(events.clicks.empty());
    EXPECT_EQ(events.closes, 0);
}

TEST(Forms, EveryControlStandsAsItsTableSays) {
    ASSERT_EQ(Win32FrontEnd().dpi(), 96.0) << "the test's screen has 96 logical dots per inch";
    check_every_form(96);
}

// As a denser screen shows them: the rectangles scale and every caption
// still shows whole.
TEST(Forms, AtOtherDensitiesToo) {
    for (double dpi : {120.0, 144.0}) {
        SCOPED_TRACE(dpi);
        check_every_form(dpi);
    }
}

// The captions that the Qt program shows at the form's size have it here
// too, with air between them and their neighbours to the right.
TEST(Forms, CaptionsAtTheFormsSizeAsInTheQtProgram) {
    struct Row {
        FormId form;
        const char* caption;
    };
    const Row rows[] = {
        {FormId::In_2, "Minutes"},
        {FormId::In_4, "Minutes"},
        {FormId::Output_P, "Permissible field strength:"},
        {FormId::Output_L, "Permissible field strength:"},
        {FormId::Output_L, "Line point with the highest field strength:"},
    };
    Win32FrontEnd front_end(96);
    NoEvents events;
    for (const Row& row : rows) {
        const FormLayout& layout = form_layout(row.form);
        SCOPED_TRACE(layout.name + ": " + row.caption);
        auto window = front_end.create_form(layout, events);
        auto& form = static_cast<Win32Form&>(*window);
        form.show_placed();
        int seen = 0;
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            if (layout.controls[i].caption != row.caption) continue;
            ++seen;
            const CaptionFit& fit = form.fits()[i];
            EXPECT_EQ(fit.point_size, kFormPointSize);
            EXPECT_EQ(fit.stretch, 100);
            EXPECT_FALSE(fit.wrap);
            HWND w = form.control_at(i);
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
            const PixelRect room = text_room(layout, i, 96);
            const Ink ink = ink_of(w, font, wide_from_text(row.caption), room.width, false);
            EXPECT_LE(ink.right, room.width - 2) << "touches what follows";
        }
        EXPECT_GE(seen, 1);
    }
    // Every other caption of a data or result form is at the form's size.
    for (FormId id : kAllForms) {
        const FormLayout& layout = form_layout(id);
        auto window = front_end.create_form(layout, events);
        auto& form = static_cast<Win32Form&>(*window);
        form.show_placed();
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            if (layout.controls[i].look == Look::Alarm) continue;
            SCOPED_TRACE(layout.name + ": " + layout.controls[i].caption);
            EXPECT_EQ(form.fits()[i].point_size, kFormPointSize);
        }
    }
}

// A value wider than its control: smaller, down to the smallest size of a
// caption; past that its beginning and "…" in the control, the whole in the
// tooltip control. Never its end alone ("34567890.5" of -1234567890.5 km).
TEST(Forms, AValueTooWideShowsSmallerOrItsBeginningWithASignAndATooltip) {
    // How the value shows: at the form's size, smaller, cut, or smaller or
    // cut as the installed family's widths have it.
    enum class Shows { Whole, Smaller, Cut, SmallerOrCut };
    struct Row {
        const char* name;
        std::string value;
        Shows shows;
    };
    const Row rows[] = {
        {"D_TXT", "-1234567890.5", Shows::SmallerOrCut},
        {"D_TXT", "-1234567890123.5", Shows::Cut},
        {"PERMFS_TXT", "-1234567890123.5", Shows::Cut},
        {"TX_N_TXT", "016E2200 48N1000 016E2200 48N1000 016E2200 48N1000 016E2200", Shows::Smaller},
        {"D_TXT", "-12.5", Shows::Whole},
    };
    Win32FrontEnd front_end(96);
    NoEvents events;
    const FormLayout& layout = form_layout(FormId::Output_P);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.value);
        auto window = front_end.create_form(layout, events);
        auto& form = static_cast<Win32Form&>(*window);
        form.show_placed();
        form.set_value_text(test::named(row.name), row.value);
        HWND w = form.control(test::named(row.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(form.value_text(test::named(row.name)), row.value);

        const std::wstring whole = wide_from_text(row.value);
        const std::wstring shown = window_text(w);
        wchar_t tip[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = form.hwnd();
        tool.uId = reinterpret_cast<UINT_PTR>(w);
        tool.lpszText = tip;
        const bool has_tool =
            SendMessageW(form.tooltip(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
        tool.lpszText = tip;
        if (has_tool)
            SendMessageW(form.tooltip(), TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        const auto index = static_cast<std::size_t>(
            std::find_if(layout.controls.begin(), layout.controls.end(),
                         [&](const Control& c) { return c.name() == row.name; }) -
            layout.controls.begin());
        const CaptionFit& fit = form.fits()[index];
        if (shown == whole) {
            EXPECT_FALSE(has_tool);
        } else {
            ASSERT_GT(shown.size(), 1u);
            EXPECT_EQ(shown.back(), L'\u2026');
            EXPECT_EQ(whole.substr(0, shown.size() - 1), shown.substr(0, shown.size() - 1));
            EXPECT_TRUE(has_tool);
            EXPECT_EQ(std::wstring(tip), whole);
            EXPECT_EQ(fit.point_size, kSmallestPointSize);
        }
        EXPECT_GE(fit.point_size, kSmallestPointSize);
        switch (row.shows) {
            case Shows::Whole:
                EXPECT_EQ(shown, whole);
                EXPECT_EQ(fit.point_size, kFormPointSize);
                break;
            case Shows::Smaller:
                EXPECT_EQ(shown, whole);
                EXPECT_LT(fit.point_size, kFormPointSize);
                break;
            case Shows::Cut:
                EXPECT_NE(shown, whole);
                break;
            case Shows::SmallerOrCut:
                EXPECT_LT(fit.point_size, kFormPointSize);
                break;
        }

        // What is drawn stands inside the room its neighbours leave it and,
        // in a box, inside the box's margins.
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        const PixelRect room = text_room(layout, index, 96);
        int width = room.width;
        if (class_of(w) == L"edit") {
            RECT client{};
            GetClientRect(w, &client);
            const auto margins = static_cast<DWORD>(SendMessageW(w, EM_GETMARGINS, 0, 0));
            width = std::min<int>(width, client.right - LOWORD(margins) - HIWORD(margins));
            // The beginning in sight: the first character at the left margin.
            const LRESULT first = SendMessageW(w, EM_POSFROMCHAR, 0, 0);
            if (layout.controls[index].look != Look::ResultBoxRight) {
                EXPECT_EQ(static_cast<short>(LOWORD(first)), static_cast<short>(LOWORD(margins)));
            }
        }
        const Ink ink = ink_of(w, font, shown, width, false);
        EXPECT_LE(ink.right, width);
    }
}

// A result box cut short holds the whole value while it has the keyboard,
// for the user to read and select; the beginning and "…" again when it
// loses it.
TEST(Forms, ABoxCutShortHoldsTheWholeValueWhileItHasTheKeyboard) {
    Win32FrontEnd front_end(96);
    NoEvents events;
    auto window = front_end.create_form(form_layout(FormId::Output_P), events);
    auto& form = static_cast<Win32Form&>(*window);
    form.show_placed();
    form.set_value_text(ControlId::D_TXT, "-1234567890123.5");
    HWND box = form.control(ControlId::D_TXT);
    const std::wstring cut = window_text(box);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), L'\u2026');
    SetFocus(box);
    EXPECT_EQ(window_text(box), L"-1234567890123.5");
    SetFocus(form.control(ControlId::PB_EXIT));
    EXPECT_EQ(window_text(box), cut);
    EXPECT_EQ(form.value_text(ControlId::D_TXT), "-1234567890123.5");
}

TEST(Forms, AFormLargerThanTheFreeAreaOpensAtItsTopLeftCorner) {
    const RECT work{10, 20, 810, 620};
    const POINT centred = Win32Form::placement(work, 400, 200);
    EXPECT_EQ(centred.x, 210);
    EXPECT_EQ(centred.y, 220);
    for (const auto& [w, h] : {std::pair{801, 100}, std::pair{100, 601}}) {
        const POINT at = Win32Form::placement(work, w, h);
        EXPECT_EQ(at.x, 10);
        EXPECT_EQ(at.y, 20);
    }
}

TEST(Keyboard, TabArrowsAndEnterAsAUserPressesThem) {
    ProgramRun run;
    HWND go_on = run.control(FormId::In_1, "PB_CONTINUE");
    ASSERT_EQ(GetFocus(), go_on);
    const auto type_of = [](HWND w) { return GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK; };
    EXPECT_EQ(type_of(go_on), BS_DEFPUSHBUTTON) << "the focused button wears the default frame";
    key(go_on, VK_TAB);
    EXPECT_EQ(GetFocus(), run.control(FormId::In_1, "Last_Inp"));
    EXPECT_EQ(type_of(run.control(FormId::In_1, "Last_Inp")), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type_of(go_on), BS_PUSHBUTTON);
    // Round the whole order, the option buttons one by one.
    const std::vector<ControlId>& order = form_layout(FormId::In_1).tab_order;
    for (std::size_t k = 2; k <= order.size() + 1; ++k) {
        key(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), run.control(FormId::In_1, order[k % order.size()])) << "Tab " << k;
    }

    // The arrows move the selection among the option buttons in their order
    // on the screen, round at either end, and set the mode.
    HWND mode_0 = run.control(FormId::In_1, "Option9");
    SetFocus(mode_0);
    key(mode_0, VK_DOWN);
    EXPECT_EQ(GetFocus(), run.control(FormId::In_1, "Option10"));
    EXPECT_EQ(run.calculation_case().CMODE, -1);
    EXPECT_EQ(SendMessageW(run.control(FormId::In_1, "Option10"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(mode_0, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    HWND top = run.control(FormId::In_1, "Option18");
    SetFocus(top);
    key(top, VK_UP);
    EXPECT_EQ(GetFocus(), run.control(FormId::In_1, "Option17"));
    EXPECT_EQ(run.calculation_case().CMODE, -8);
    key(GetFocus(), VK_RIGHT);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_EQ(run.calculation_case().CMODE, 9);
    key(top, VK_LEFT);
    EXPECT_EQ(run.calculation_case().CMODE, -8);

    // Enter presses the focused button; in a box it presses nothing.
    SetFocus(go_on);
    key(go_on, VK_RETURN);
    ASSERT_TRUE(run.visible(FormId::In_2));
    EXPECT_FALSE(run.visible(FormId::In_1));
    HWND first_box = run.control(FormId::In_2, "LONG_D");
    EXPECT_EQ(GetFocus(), first_box);
    // A box reached by Tab has its text selected.
    HWND letter = run.control(FormId::In_2, "E_W");
    SendMessageW(letter, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"E"));
    key(first_box, VK_TAB);
    EXPECT_EQ(GetFocus(), letter);
    DWORD from = 9, to = 9;
    SendMessageW(letter, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 1u);
    SetFocus(first_box);
    key(first_box, VK_RETURN);
    EXPECT_TRUE(run.visible(FormId::In_2));
    // Shift+Tab: backwards from the first box, round to the last control of
    // the order.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    key(first_box, VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), run.control(FormId::In_2, "PB_Exit"));
    SetFocus(run.control(FormId::In_2, "TX_SA"));
    key(GetFocus(), VK_TAB);
    HWND next = run.control(FormId::In_2, "PB_Continue");
    EXPECT_EQ(GetFocus(), next);
    key(next, VK_RETURN);
    EXPECT_TRUE(run.visible(FormId::In_3)) << "mode -8 is a line mode";
    EXPECT_EQ(run.ends, 0);
}

BOOL CALLBACK note_form_window(HWND w, LPARAM list) {
    const std::wstring name = class_of(w);
    if (name == L"fieldstrength form" || name == L"tooltips_class32")
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

// The start-up makes the mode form's window and nothing else of the forms':
// no window of a form not shown yet, no tooltip before a value is cut short,
// no window for Timer1 before it is armed. Each would hold up the mode form.
TEST(Forms, TheStartUpMakesTheModeFormsWindowAlone) {
    ProgramRun run;
    ASSERT_TRUE(run.visible(FormId::In_1));
    std::vector<HWND> made;
    EnumThreadWindows(GetCurrentThreadId(), &note_form_window, reinterpret_cast<LPARAM>(&made));
    EXPECT_EQ(made, std::vector<HWND>{run.form(FormId::In_1)->hwnd()});
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"fieldstrength timer", nullptr), nullptr);
    // Exactly one mode is selected, mode 0.
    for (const Control& c : form_layout(FormId::In_1).controls) {
        if (c.kind != ControlKind::Option) continue;
        EXPECT_EQ(SendMessageW(run.control(FormId::In_1, c.id), BM_GETCHECK, 0, 0),
                  c.mode == 0 ? BST_CHECKED : BST_UNCHECKED)
            << c.name();
    }
}

// In_4, which the start-up creates hidden for the box it writes, makes its
// windows only when it first shows: its box keeps the text and runs its
// check meanwhile, and the control shows the text when it is made.
TEST(Forms, TheReceiverFormMakesItsWindowsWhenItFirstShows) {
    ProgramRun run;
    Win32Form* in_4 = run.form(FormId::In_4);
    ASSERT_NE(in_4, nullptr);
    EXPECT_FALSE(in_4->realized());
    Box* d_yn = in_4->box(ControlId::D_YN);
    ASSERT_NE(d_yn, nullptr);
    EXPECT_EQ(d_yn->text(), "Y");
    d_yn->set_text("N");
    EXPECT_EQ(run.calculation_case().D_YN, 1);
    EXPECT_FALSE(in_4->realized());
    const std::size_t messages = run.messages.texts.size();

    run.click(FormId::In_1, "PB_CONTINUE");
    run.click(FormId::In_2, "PB_Continue");
    ASSERT_TRUE(run.visible(FormId::In_4));
    EXPECT_TRUE(in_4->realized());
    EXPECT_EQ(run.text(FormId::In_4, "D_YN"), "N");
    // The control's first text is no change: no check ran on it.
    EXPECT_EQ(run.messages.texts.size(), messages);
    // From here on the box is its edit control.
    d_yn->set_text("Y");
    EXPECT_EQ(run.text(FormId::In_4, "D_YN"), "Y");
    EXPECT_EQ(run.calculation_case().D_YN, 0);
}

TEST(Journey, PointModeThroughIn_4AndWaitToOutput_P) {
    ProgramRun run;
    ASSERT_EQ(run.messages.texts.size(), 1u);
    EXPECT_EQ(run.messages.texts[0], "Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used.");
    ASSERT_TRUE(run.visible(FormId::In_1));
    EXPECT_EQ(SendMessageW(run.control(FormId::In_1, "Option9"), BM_GETCHECK, 0, 0), BST_CHECKED);

    bool wait_shown_during_run = false, data_form_hidden_during_run = false;
    bool wait_painted_before_run = false;
    chosen().on_call = [&] {
        wait_shown_during_run = run.visible(FormId::Wait);
        // Nothing of Wait is left to paint while the library works.
        HWND wait = run.form(FormId::Wait)->hwnd();
        HWND line = run.form(FormId::Wait)->control_at(0);
        wait_painted_before_run =
            !GetUpdateRect(wait, nullptr, FALSE) && !GetUpdateRect(line, nullptr, FALSE);
        data_form_hidden_during_run = !run.visible(FormId::In_4);
    };
    run.click(FormId::In_1, "PB_CONTINUE");
    EXPECT_FALSE(run.visible(FormId::In_1));
    ASSERT_TRUE(run.visible(FormId::In_2));
    run.type(FormId::In_2, "LAT_D", L"5");
    EXPECT_EQ(run.calculation_case().get(Field::TX_COORD).substr(8, 2), "05");
    run.click(FormId::In_2, "PB_Continue");
    ASSERT_TRUE(run.visible(FormId::In_4));
    EXPECT_EQ(run.form(FormId::In_3), nullptr);

    run.click(FormId::In_4, "DoIt");
    EXPECT_FALSE(run.visible(FormId::In_4));
    EXPECT_TRUE(run.visible(FormId::Wait));
    ASSERT_NE(run.form(FormId::In_3), nullptr) << "created, hidden, for its timer";
    EXPECT_FALSE(run.visible(FormId::In_3));
    EXPECT_TRUE(run.walk->front_end().timer_armed());
    EXPECT_EQ(run.walk->front_end().timer_interval(), 10);
    EXPECT_EQ(chosen().calls, 0) << "the run comes on the tick";
    // Closing Wait changes nothing: the run still follows.
    SendMessageW(run.form(FormId::Wait)->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(run.visible(FormId::Wait));

    ASSERT_TRUE(pump_until([&] { return run.visible(FormId::Output_P); }));
    EXPECT_EQ(chosen().calls, 1);
    EXPECT_FALSE(run.walk->front_end().timer_armed()) << "one shot";
    EXPECT_TRUE(wait_shown_during_run);
    EXPECT_TRUE(wait_painted_before_run);
    EXPECT_TRUE(data_form_hidden_during_run);
    EXPECT_FALSE(run.visible(FormId::Wait));
    EXPECT_EQ(run.form(FormId::Output_L), nullptr);
    EXPECT_EQ(run.text(FormId::Output_P, "Cmode_TXT"), "0");
    EXPECT_TRUE(fs::exists(run.dir / "Last_input.txt"));
    EXPECT_EQ(run.ends, 0);
    run.click(FormId::Output_P, "PB_EXIT");
    EXPECT_EQ(run.ends, 1);
}

TEST(Journey, LineModeThroughIn_3AndWaitToOutput_L) {
    ProgramRun run;
    run.click(FormId::In_1, "Option10");
    EXPECT_EQ(run.calculation_case().CMODE, -1);
    run.click(FormId::In_1, "PB_CONTINUE");
    run.click(FormId::In_2, "PB_Continue");
    ASSERT_TRUE(run.visible(FormId::In_3));
    EXPECT_FALSE(run.visible(FormId::In_4));
    HWND distance = run.control(FormId::In_3, "B_DIST");
    SendMessageW(distance, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"12"));
    EXPECT_EQ(run.text(FormId::In_3, "B_DIST"), "12");

    run.click(FormId::In_3, "Do_It");
    EXPECT_FALSE(run.visible(FormId::In_3));
    EXPECT_TRUE(run.visible(FormId::Wait));
    ASSERT_TRUE(pump_until([&] { return run.visible(FormId::Output_L); }));
    EXPECT_EQ(chosen().calls, 1);
    EXPECT_EQ(run.form(FormId::Output_P), nullptr);
    EXPECT_EQ(run.text(FormId::Output_L, "Cmode_TXT"), "-1");
    // Closing the result form ends the program.
    SendMessageW(run.form(FormId::Output_L)->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ends, 1);
}

TEST(Journey, ClosingADataFormEndsTheProgram) {
    for (FormId id : {FormId::In_1, FormId::In_2, FormId::In_3, FormId::In_4}) {
        ProgramRun run;
        SCOPED_TRACE(form_layout(id).name);
        SendMessageW(run.walk->created(id).hwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ends, 1);
    }
}

// A check that cuts its own box to two characters, noting each run and how
// deep it stands inside the runs before it.
TEST(Boxes, ACheckThatRewritesItsOwnBoxRunsAgainNestedThroughTheEditControl) {
    Win32FrontEnd front_end;
    NoEvents events;
    auto window = front_end.create_form(form_layout(FormId::In_2), events);
    auto& form = static_cast<Win32Form&>(*window);
    std::vector<std::string> runs;
    int depth = 0;
    form.set_check(ControlId::TX_P, [&](Box& box) {
        ++depth;
        runs.push_back(box.text() + "@" + std::to_string(depth));
        if (box.text().size() > 2) box.set_text(box.text().substr(0, 2));
        --depth;
    });
    HWND edit = form.control(ControlId::TX_P);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abcd"));
    EXPECT_EQ(runs, (std::vector<std::string>{"abcd@1", "ab@2"}));
    EXPECT_EQ(window_text(edit), L"ab");
    // The same text again runs nothing, written by the user or the program.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ab"));
    form.box(ControlId::TX_P)->set_text("ab");
    EXPECT_EQ(runs.size(), 2u);
    // Typed: one run for each character; the code page's characters cross as
    // they are, the others as '?'.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessageW(edit, WM_CHAR, L'\u00B5', 1);
    SendMessageW(edit, WM_CHAR, L'\u20AC', 1);
    EXPECT_EQ(runs.back(), "\xB5\x80@1");
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\u0416"));
    EXPECT_EQ(runs.back(), "?@1");
}

// As in the Qt program: the user's edit is a change even where it leaves the
// text it found (a selection typed over with what it held), the program's
// write of the same text is none.
TEST(Boxes, TheSameTextTypedOverItsSelectionRunsTheCheckWrittenItRunsNothing) {
    Win32FrontEnd front_end;
    NoEvents events;
    auto window = front_end.create_form(form_layout(FormId::In_2), events);
    auto& form = static_cast<Win32Form&>(*window);
    std::vector<std::string> runs;
    form.set_check(ControlId::E_W, [&](Box& box) { runs.push_back(box.text()); });
    HWND edit = form.control(ControlId::E_W);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"X"));
    ASSERT_EQ(runs, (std::vector<std::string>{"X"}));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, L'X', 1);
    EXPECT_EQ(runs, (std::vector<std::string>{"X", "X"})) << "typed";
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"X"));
    EXPECT_EQ(runs.size(), 3u) << "pasted";
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"X"));
    form.box(ControlId::E_W)->set_text("X");
    EXPECT_EQ(runs.size(), 3u) << "written";
    // The same holds through the form's own check: a second warning.
    ProgramRun run;
    run.click(FormId::In_1, "PB_CONTINUE");
    HWND s_temp = run.control(FormId::In_2, "S_TEMP");
    SendMessageW(s_temp, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"X"));
    const std::size_t warned = run.messages.texts.size();
    SendMessageW(s_temp, EM_SETSEL, 0, -1);
    SendMessageW(s_temp, WM_CHAR, L'X', 1);
    ASSERT_EQ(run.messages.texts.size(), warned + 1);
    EXPECT_EQ(run.messages.texts.back(), "Only 'W' or 'C' is permissible");
}

TEST(Boxes, TheFormsOwnChecksRunNestedInTheirBoxes) {
    ProgramRun run;
    run.click(FormId::In_1, "PB_CONTINUE");
    // A small letter is put back as a capital: the check's second run,
    // nested in the first, takes it.
    run.type(FormId::In_2, "E_W", L"w");
    EXPECT_EQ(run.text(FormId::In_2, "E_W"), "W");
    EXPECT_EQ(run.calculation_case().get(Field::TX_COORD)[3], 'W');
    EXPECT_EQ(run.messages.texts.size(), 1u) << "no message beyond the start-up's";
    // Too many digits: the box is cut, and the cut text's own run fills the
    // field while the first run warns.
    HWND degrees = run.control(FormId::In_2, "LONG_D");
    SendMessageW(degrees, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1234"));
    EXPECT_EQ(run.text(FormId::In_2, "LONG_D"), "123");
    EXPECT_EQ(run.calculation_case().get(Field::TX_COORD).substr(0, 3), "123");
    // The first run warns of the cut and of the value it saw.
    ASSERT_EQ(run.messages.texts.size(), 3u);
    EXPECT_EQ(run.messages.texts[1], run.messages.texts[2]);
}

// Keys as a user presses them in a box of In_2, through its real edit
// control: "{End}", "{Home}", "{Left}" and "{BackSpace}" are keys, anything
// else is typed a character at a time. What the box then holds and where its
// caret stands, as in the Qt program, where a box its check rewrote has the
// caret at its end.
struct Keystrokes {
    const char* box;
    std::vector<std::wstring> keys;
    const char* text;
    DWORD caret;
    std::size_t warnings;
};

void press(HWND edit, const std::wstring& keys) {
    const std::pair<const wchar_t*, WPARAM> named[] = {
        {L"{End}", VK_END}, {L"{Home}", VK_HOME}, {L"{Left}", VK_LEFT}};
    for (const auto& [name, vk] : named) {
        if (keys == name) {
            SendMessageW(edit, WM_KEYDOWN, vk, 1);
            SendMessageW(edit, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
            return;
        }
    }
    if (keys == L"{BackSpace}") {
        SendMessageW(edit, WM_CHAR, VK_BACK, 1);
        return;
    }
    for (wchar_t ch : keys) SendMessageW(edit, WM_CHAR, ch, 1);
}

TEST(Boxes, TheCaretStandsAtTheEndOfATextItsCheckRewrote) {
    const Keystrokes rows[] = {
        // Two warnings on the way; the "4" goes on after "12" and is cut.
        {"LAT_D", {L"123", L"4"}, "12", 2, 4},
        {"E_W", {L"w", L"e"}, "WE", 2, 2},
        {"S_TEMP", {L"x", L"{BackSpace}"}, "", 0, 2},
        // A text that no check rewrites: the caret stays where the user put it.
        {"LONG_D", {L"15", L"{Home}", L"1"}, "115", 1, 0},
        {"LONG_D", {L"15", L"{Left}", L"2"}, "125", 2, 0},
    };
    for (const Keystrokes& row : rows) {
        ProgramRun run;
        run.click(FormId::In_1, "PB_CONTINUE");
        HWND edit = run.control(FormId::In_2, row.box);
        ASSERT_NE(edit, nullptr) << row.box;
        SetFocus(edit);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        std::wstring keys;
        for (const std::wstring& k : row.keys) {
            press(edit, k);
            keys += k + L" ";
        }
        SCOPED_TRACE(std::string(row.box) + ": " + text_from_wide(keys));
        EXPECT_EQ(run.text(FormId::In_2, row.box), row.text);
        EXPECT_EQ(run.messages.texts.size(), 1 + row.warnings) << "beyond the start-up's";
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, row.caret);
        EXPECT_EQ(end, row.caret);
    }
}

// A box one letter wide scrolls while it holds two; with one again, that
// one is in sight, not scrolled away to leave the box looking empty.
TEST(Boxes, AOneLetterBoxKeepsTheLetterItHoldsInSight) {
    ProgramRun run;
    run.click(FormId::In_1, "PB_CONTINUE");
    HWND edit = run.control(FormId::In_2, "E_W");
    SetFocus(edit);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (const wchar_t* keys : {L"w", L"e", L"{End}", L"{BackSpace}"}) press(edit, keys);
    ASSERT_EQ(run.text(FormId::In_2, "E_W"), "W");
    // Where the control draws its first character, in its client area.
    const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, 0, 0);
    ASSERT_NE(at, -1);
    RECT client{};
    GetClientRect(edit, &client);
    EXPECT_GE(static_cast<short>(LOWORD(at)), 0);
    EXPECT_LT(static_cast<short>(LOWORD(at)), client.right);
}

// The system's message box, seen from a hook on this thread: its owner, its
// title and text, then OK pressed.
struct SeenBox {
    HWND owner = nullptr;
    std::wstring title, text;
};
std::vector<SeenBox>* g_seen = nullptr;

LRESULT CALLBACK box_hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && g_seen) {
        HWND box = reinterpret_cast<HWND>(wp);
        if (class_of(box) == L"#32770") {
            wchar_t text[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            g_seen->push_back({GetWindow(box, GW_OWNER), window_text(box), text});
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(Messages, TheSystemsBoxOwnedByTheFormWithTheKeyboardBackAfterwards) {
    Win32FrontEnd front_end;
    NoEvents events;
    auto window = front_end.create_form(form_layout(FormId::In_2), events);
    auto& form = static_cast<Win32Form&>(*window);
    form.show_placed();
    HWND box = form.control(ControlId::TX_F);
    SetFocus(box);
    std::vector<SeenBox> seen;
    g_seen = &seen;
    HHOOK hook = SetWindowsHookExW(WH_CBT, box_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    front_end.messages().show("Error in Tx frequency \xB5");
    front_end.messages().show("A second one");
    UnhookWindowsHookEx(hook);
    g_seen = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    for (const SeenBox& s : seen) {
        EXPECT_EQ(s.owner, form.hwnd());
        EXPECT_EQ(s.title, L"fieldstrength");
    }
    EXPECT_EQ(seen[0].text, L"Error in Tx frequency \u00B5");
    EXPECT_EQ(seen[1].text, L"A second one");
    // Back through the activation's messages, and still there once every
    // message they queued has run.
    const auto back = [&] { return GetActiveWindow() == form.hwnd() && GetFocus() == box; };
    ASSERT_TRUE(pump_until(back)) << "active " << GetActiveWindow() << ", focus " << GetFocus();
    Win32FrontEnd::pump();
    EXPECT_EQ(GetActiveWindow(), form.hwnd());
    EXPECT_EQ(GetFocus(), box);
}

// The library the program finds beside itself, by the Windows build's
// search; what it cannot load is named with the system's reason.
TEST(Library, TheFileBesideTheProgramIsCalledAndWhatFailsIsNamed) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> put;
        const char* failure;  // empty: the stand-in's results
    };
    std::vector<Case> cases = {
        {"the stand-in",
         [](const fs::path& d) { fs::copy_file(STAND_IN_LIBRARY, d / "ZIVIZ_O6.dll"); }, ""},
        {"no library", [](const fs::path&) {},
         "The calculation library ZIVIZ_O6.dll could not be loaded: "},
        {"not a program library",
         [](const fs::path& d) { std::ofstream(d / "ZIVIZ_O6.dll") << "not a library"; },
         "The calculation library ZIVIZ_O6.dll could not be loaded: "},
        {"a library without the entry",
         [](const fs::path& d) { fs::copy_file(NO_ENTRY_LIBRARY, d / "ZIVIZ_O6.dll"); },
         "The calculation library ZIVIZ_O6.dll has no entry ZIVIZ_O6: "},
    };
#ifdef SIXTY_FOUR_BIT_LIBRARY
    cases.push_back(
        {"a 64-bit library",
         [](const fs::path& d) { fs::copy_file(SIXTY_FOUR_BIT_LIBRARY, d / "ZIVIZ_O6.dll"); },
         "The calculation library ZIVIZ_O6.dll could not be loaded: "});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fsf::test::ScratchDirectory scratch("win32_beside");
        const fs::path dir = scratch.path();
        c.put(dir);
        ProgramRun run(true, dir);
        run.click(FormId::In_1, "PB_CONTINUE");
        run.click(FormId::In_2, "PB_Continue");
        run.click(FormId::In_4, "DoIt");
        if (*c.failure) {
            ASSERT_TRUE(pump_until([&] { return run.ends == 1; }));
            const std::string& said = run.messages.texts.back();
            const std::string lead = c.failure;
            EXPECT_EQ(said.substr(0, lead.size()), lead) << said;
            EXPECT_GT(said.size(), lead.size()) << "the system's reason follows";
            // The system's sentence with the file's name in its place, no
            // placeholder left ("%1 is not a valid Win32 application.").
            EXPECT_EQ(said.find("%1"), std::string::npos) << said;
            EXPECT_EQ(run.form(FormId::Output_P), nullptr);
        } else {
            ASSERT_TRUE(pump_until([&] { return run.visible(FormId::Output_P); }));
            EXPECT_EQ(run.text(FormId::Output_P, "Version_TXT"), "SI1.00");
            EXPECT_EQ(run.ends, 0);
        }
        run.walk.reset();
    }
}

}  // namespace
}  // namespace fsf::forms
