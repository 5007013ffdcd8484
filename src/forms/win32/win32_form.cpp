#include "win32_form.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "form_behaviour.h"
#include "platform_text.h"
#include "win32_menus.h"

namespace fsf::forms {

namespace {

// Control identifiers: the table's index from here on, clear of IDOK and
// IDCANCEL, which the dialog keyboard sends for Enter and Escape, and of the
// menu items' identifiers far above (menu_item_id).
constexpr int kFirstId = 100;
constexpr int kEditLimit = 32767;

COLORREF win32_colour(const Rgb& c) {
    return RGB(static_cast<BYTE>(c.red), static_cast<BYTE>(c.green), static_cast<BYTE>(c.blue));
}

const DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const DWORD kFormExStyle = 0;

bool is_result_box(Look look) {
    return look == Look::ResultBox || look == Look::ResultBoxRight ||
           look == Look::ResultBoxScrollBar;
}

// A static text's style for its fit: broken at blanks only where the fit
// says so.
DWORD label_style(const Control& c, bool wrap) {
    if (c.look == Look::ValueRight) return SS_RIGHT;
    return wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
}

std::wstring window_text(HWND w) {
    const int n = GetWindowTextLengthW(w);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(w, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

}  // namespace

std::string EditBox::text() const { return edit_ ? text_from_wide(window_text(edit_)) : kept_; }

void EditBox::set_text(std::string_view text) {
    if (text == this->text()) return;
    if (!edit_) {
        kept_ = std::string(text);
        changed();
        return;
    }
    // The control reports the change at once, inside this call, and a check
    // that writes the box again does so before the caret is put.
    SetWindowTextW(edit_, wide_from_text(text).c_str());
    caret_after_written();
}

void EditBox::caret_after_written() {
    const auto at = static_cast<WPARAM>(caret_after_write(*this));
    // From the start first, so that the control scrolls the text from its
    // beginning to the caret.
    SendMessageW(edit_, EM_SETSEL, 0, 0);
    SendMessageW(edit_, EM_SETSEL, at, static_cast<LPARAM>(at));
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void EditBox::scroll_into_sight() {
    if (GetWindowTextLengthW(edit_) == 0) return;
    // The first character's place: left of the client area when the control
    // has scrolled it away.
    const LRESULT at = SendMessageW(edit_, EM_POSFROMCHAR, 0, 0);
    if (at == -1 || static_cast<short>(LOWORD(at)) >= 0) return;
    DWORD start = 0, end = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // Back to the start, then to the caret again: the control scrolls only
    // as far as the caret needs, which is not at all where everything fits.
    SendMessageW(edit_, EM_SETSEL, 0, 0);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    SendMessageW(edit_, EM_SETSEL, start, end);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void EditBox::attach(HWND edit) {
    edit_ = edit;
    SetWindowSubclass(edit_, &EditBox::edit_proc, 0, reinterpret_cast<DWORD_PTR>(this));
    seen_ = kept_;
    if (!kept_.empty()) {
        SetWindowTextW(edit_, wide_from_text(kept_).c_str());
        caret_after_written();
    }
    kept_.clear();
}

EditBox::~EditBox() {
    if (edit_) RemoveWindowSubclass(edit_, &EditBox::edit_proc, 0);
}

LRESULT CALLBACK EditBox::edit_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                    DWORD_PTR self) {
    if (msg != WM_SETTEXT) return DefSubclassProc(edit, msg, wp, lp);
    auto* box = reinterpret_cast<EditBox*>(self);
    ++box->writing_;
    const LRESULT result = DefSubclassProc(edit, msg, wp, lp);
    --box->writing_;
    return result;
}

void EditBox::changed() {
    std::string now = text();
    // A write of the text the box holds is no change; an edit of the user's
    // is one, whatever text it leaves.
    if (writing_ > 0 && now == seen_) return;
    seen_ = std::move(now);
    if (check_) check_(*this);
    if (edit_) scroll_into_sight();
}

const wchar_t* Win32Form::window_class() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32Form::window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        // The title bar's small icon from its own size in the resource:
        // without it the system makes one from the large icon, which costs
        // more than loading it.
        wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));             // IDC_ARROW
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"fieldstrength form";
        RegisterClassExW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

Win32Form::Win32Form(GdiFonts& fonts, const FormLayout& layout, FormEvents& events)
    : fonts_(fonts),
      layout_(layout),
      events_(events),
      toolkit_(fonts, form_family()),
      alarm_toolkit_(fonts, kAlarmFamily),
      values_(layout) {
    for (const Control& c : layout_.controls) {
        if (look_colours(c.look).ground == Ground::LightGrey && !grey_)
            grey_ = CreateSolidBrush(win32_colour(kLightGrey));
        if (c.kind == ControlKind::TextBox) boxes_.push_back(std::make_unique<EditBox>(c.id));
    }
}

void Win32Form::realize() {
    if (hwnd_) return;
    const double dpi = fonts_.dpi();
    const int width = twips_to_pixels(layout_.width, dpi);
    const int height = twips_to_pixels(layout_.height, dpi);
    RECT frame{0, 0, width, height};
    // The menu bar stands above the client area, outside the table's size.
    HMENU menu = make_form_menu(layout_.id);
    AdjustWindowRectEx(&frame, kFormStyle, menu ? TRUE : FALSE, kFormExStyle);
    // Made where it opens, the centre of the free area: a form is made when
    // it first shows (the mode form just before), and a move afterwards
    // would be one more trip through the window system.
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const POINT at = placement(work, frame.right - frame.left, frame.bottom - frame.top);
    hwnd_ =
        CreateWindowExW(kFormExStyle, window_class(), wide_from_text(layout_.caption).c_str(),
                        kFormStyle, at.x, at.y, frame.right - frame.left, frame.bottom - frame.top,
                        nullptr, menu, GetModuleHandleW(nullptr), this);
    if (!hwnd_ && menu) DestroyMenu(menu);
    // Where the title bar wraps or the frame differs from what was asked,
    // the client area is made the table's size after all, centred again.
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right != width || client.bottom != height) {
        RECT outer{};
        GetWindowRect(hwnd_, &outer);
        const int outer_width = outer.right - outer.left + width - client.right;
        const int outer_height = outer.bottom - outer.top + height - client.bottom;
        const POINT again = placement(work, outer_width, outer_height);
        SetWindowPos(hwnd_, nullptr, again.x, again.y, outer_width, outer_height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    create_controls();
    // The captions are fitted when the form first shows: a form that the
    // start-up creates hidden costs no measuring until the user reaches it.
    // The tooltip waits for the first value cut short, which most forms
    // never have.
}

HWND Win32Form::made_tooltip() {
    if (!tooltip_) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    }
    return tooltip_;
}

Win32Form::~Win32Form() {
    boxes_.clear();
    if (tooltip_) DestroyWindow(tooltip_);
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (grey_) DeleteObject(grey_);
}

void Win32Form::create_controls() {
    const std::size_t count = layout_.controls.size();
    controls_.assign(count, nullptr);
    // The windows' order is the Tab order: the controls of the table's Tab
    // order first, in that order, then every other one, the table's last
    // first. Where rows overlap, a later row stacks above an earlier one, so
    // that a label's text, at the top of its rectangle, stays in sight.
    std::vector<std::size_t> order;
    for (const ControlId id : layout_.tab_order) {
        for (std::size_t i = 0; i < count; ++i) {
            if (layout_.controls[i].id == id &&
                std::find(order.begin(), order.end(), i) == order.end()) {
                order.push_back(i);
            }
        }
    }
    for (std::size_t i = count; i-- > 0;) {
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }

    const double dpi = fonts_.dpi();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    bool previous_was_option = false;
    bool first = true;
    for (const std::size_t i : order) {
        const Control& c = layout_.controls[i];
        const bool in_tab_order = std::find(layout_.tab_order.begin(), layout_.tab_order.end(),
                                            c.id) != layout_.tab_order.end();
        const bool option = c.kind == ControlKind::Option;
        // Rows overlap where the table lets them (the option buttons are higher
        // than their spacing): each control keeps to its own part.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (in_tab_order ? WS_TABSTOP : 0);
        // The option buttons of a form are one group: it starts at the first
        // of them and ends at the first other control after them.
        if (first || option != previous_was_option) style |= WS_GROUP;
        first = false;
        previous_was_option = option;
        DWORD ex_style = 0;
        const wchar_t* window_class = L"STATIC";
        std::wstring text = wide_from_text(c.caption);
        switch (c.kind) {
            case ControlKind::Label:
                style |= label_style(c, false) | SS_NOPREFIX;
                // A value takes the mouse, for the tooltip of a value cut
                // short.
                if (c.id != ControlId::None) style |= SS_NOTIFY;
                break;
            case ControlKind::TextBox:
                window_class = L"EDIT";
                style |= ES_AUTOHSCROLL;
                if (is_result_box(c.look)) {
                    style |= ES_READONLY;
                    if (c.look == Look::ResultBoxRight) style |= ES_RIGHT;
                } else {
                    ex_style |= WS_EX_CLIENTEDGE;
                }
                text.clear();
                break;
            case ControlKind::Option:
                window_class = L"BUTTON";
                // The plain kind, whose one check the form keeps itself
                // (check_only): the automatic kind walks its whole group
                // through the window system at each check, which under wine
                // costs the mode form a few milliseconds at its start.
                style |= BS_RADIOBUTTON;
                break;
            case ControlKind::Button:
                window_class = L"BUTTON";
                // Told of its focus, so that the focused button wears the
                // default frame of the one Enter presses.
                style |= BS_PUSHBUTTON | BS_NOTIFY;
                break;
        }
        const PixelRect r = pixel_rect(c, dpi);
        HWND w = CreateWindowExW(
            ex_style, window_class, text.c_str(), style, r.left, r.top, r.width, r.height, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)), instance, nullptr);
        controls_[i] = w;
        if (c.kind == ControlKind::TextBox) {
            SendMessageW(w, EM_SETLIMITTEXT, kEditLimit, 0);
            for (const auto& b : boxes_) {
                if (b->id() == c.id) b->attach(w);
            }
        }
    }
}

const GdiCaptionToolkit& Win32Form::toolkit_of(std::size_t index) const {
    return layout_.controls[index].look == Look::Alarm ? alarm_toolkit_ : toolkit_;
}

void Win32Form::fit_all() {
    fitted_ = true;
    const double dpi = fonts_.dpi();
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const bool box = layout_.controls[i].kind == ControlKind::TextBox;
        texts.push_back(box ? std::string() : text_from_wide(window_text(controls_[i])));
    }
    fits_ = fit_form(layout_, texts, toolkit_, dpi, kFormPointSize);
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        // Wait's line is measured in the family it is drawn in.
        if (layout_.controls[i].look == Look::Alarm) {
            fits_[i] = fit_control(layout_, i, texts[i], alarm_toolkit_, dpi, kFormPointSize);
        }
        if (values_.value(i)) {
            apply_value(i);
        } else {
            apply_fit(i, fits_[i]);
        }
    }
}

void Win32Form::apply_fit(std::size_t index, const CaptionFit& fit) {
    const Control& c = layout_.controls[index];
    HWND w = controls_[index];
    if (c.kind == ControlKind::Label) {
        const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
        const LONG_PTR wanted =
            (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | label_style(c, fit.wrap);
        if (wanted != style) SetWindowLongPtrW(w, GWL_STYLE, wanted);
    }
    // Redrawn at once only where it is in sight; a form not shown yet draws
    // everything when it shows.
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit_of(index).font(fit)),
                 visible() ? TRUE : FALSE);
    // A new font sets the edit control's margins anew.
    if (c.kind == ControlKind::TextBox && is_result_box(c.look)) {
        const int margin = result_box_margin(fonts_.dpi());
        SendMessageW(w, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(margin, margin));
    }
}

void Win32Form::apply_value(std::size_t index) {
    const std::string& value = *values_.value(index);
    const ValueFit fit =
        fit_value(layout_, index, value, toolkit_of(index), fonts_.dpi(), kFormPointSize);
    fits_[index] = fit.fit;
    HWND w = controls_[index];
    apply_fit(index, fit.fit);
    SetWindowTextW(w, GdiCaptionToolkit::drawn(value, fit).c_str());
    if (layout_.controls[index].kind == ControlKind::TextBox) {
        // The beginning in sight.
        SendMessageW(w, EM_SETSEL, 0, 0);
        SendMessageW(w, EM_SCROLLCARET, 0, 0);
    }
    InvalidateRect(w, nullptr, TRUE);
    // The whole value where the control shows only its beginning.
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(w);
    if (tooltip_) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    values_.drawn(index, fit.cut);
    if (fit.cut) {
        std::wstring whole = wide_from_text(value);
        tool.lpszText = whole.data();
        SendMessageW(made_tooltip(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HWND Win32Form::control(ControlId id) const {
    const std::optional<std::size_t> index = control_index(layout_, id);
    if (!index) return nullptr;
    const_cast<Win32Form*>(this)->realize();
    return controls_[*index];
}

int Win32Form::index_of(HWND child) const {
    if (!child || !hwnd_ || GetParent(child) != hwnd_) return -1;
    const int i = GetDlgCtrlID(child) - kFirstId;
    return i >= 0 && i < static_cast<int>(controls_.size()) &&
                   controls_[static_cast<std::size_t>(i)] == child
               ? i
               : -1;
}

Win32Form* Win32Form::of(HWND window) {
    HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    if (!root) return nullptr;
    wchar_t name[64] = {};
    GetClassNameW(root, name, 64);
    if (std::wstring_view(name) != window_class()) return nullptr;
    return reinterpret_cast<Win32Form*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

POINT Win32Form::placement(const RECT& work, int width, int height) {
    const PixelPoint at = fsf::forms::placement(
        {work.left, work.top, work.right - work.left, work.bottom - work.top}, width, height);
    return {at.x, at.y};
}

void Win32Form::show_placed() {
    realize();
    if (!fitted_) fit_all();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetActiveWindow(hwnd_);
    HWND first = control(layout_.first_focus);
    SetFocus(first ? first : hwnd_);
    focus_ = first;
}

void Win32Form::hide() {
    if (!hwnd_) return;
    // Wait goes when the library's call is done: what the user typed or
    // clicked meanwhile was meant for no form and goes with it, before the
    // result form shows and would take it as its own (Enter on its Exit).
    if (layout_.id == FormId::Wait && visible()) drop_pending_input();
    ShowWindow(hwnd_, SW_HIDE);
}

void Win32Form::drop_pending_input() {
    MSG msg;
    // First the system takes in what the display has for the program, a
    // close request on Wait among it, while Wait is still the active window
    // that such a request would otherwise make active again.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const std::pair<UINT, UINT> input[] = {{WM_KEYFIRST, WM_KEYLAST},
                                           {WM_MOUSEFIRST, WM_MOUSELAST},
                                           {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK}};
    for (const auto& [first, last] : input) {
        while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
        }
    }
}

bool Win32Form::visible() const { return hwnd_ && IsWindowVisible(hwnd_) != FALSE; }

void Win32Form::paint_now() {
    if (!visible()) return;
    RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    GdiFlush();
}

Box* Win32Form::box(ControlId id) {
    for (const auto& b : boxes_) {
        if (id != ControlId::None && b->id() == id) return b.get();
    }
    return nullptr;
}

void Win32Form::set_check(ControlId id, BoxCheck check) {
    if (Box* b = box(id)) static_cast<EditBox*>(b)->set_check(std::move(check));
}

void Win32Form::set_value_text(ControlId id, std::string_view text) {
    const std::optional<std::size_t> index = control_index(layout_, id);
    if (!index) return;
    realize();
    values_.write(*index, text);
    // Before the form first shows, its fitting takes the new value.
    if (fitted_) {
        apply_value(*index);
    } else {
        SetWindowTextW(controls_[*index], wide_from_text(text).c_str());
    }
}

void Win32Form::select_option(int mode) {
    realize();
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        const Control& c = layout_.controls[i];
        if (c.kind == ControlKind::Option && c.mode == mode) {
            check_only(i);
            return;
        }
    }
}

void Win32Form::check_only(std::size_t chosen) {
    // Only the buttons whose state changes are told: each check is a trip
    // through the window system.
    for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
        if (layout_.controls[i].kind != ControlKind::Option) continue;
        const bool checked = SendMessageW(controls_[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (checked != (i == chosen)) {
            SendMessageW(controls_[i], BM_SETCHECK, i == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

bool Win32Form::move_among_options(HWND focus, Arrow arrow) {
    const int at = index_of(focus);
    if (at < 0) return false;
    const auto to = arrow_step(layout_, static_cast<std::size_t>(at), arrow);
    if (!to) return false;
    HWND target = controls_[*to];
    SetFocus(target);
    SendMessageW(target, BM_CLICK, 0, 0);
    return true;
}

bool Win32Form::move_in_tab_order(HWND focus, bool forward) {
    const int at = index_of(focus);
    const auto to = tab_step(
        layout_, at < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(at)), forward,
        [this](std::size_t i) {
            return IsWindowVisible(controls_[i]) != FALSE && IsWindowEnabled(controls_[i]) != FALSE;
        });
    if (!to) return false;
    HWND w = controls_[*to];
    SetFocus(w);
    // A box reached by Tab has its text selected, as in any dialog.
    if (layout_.controls[*to].kind == ControlKind::TextBox) SendMessageW(w, EM_SETSEL, 0, -1);
    return true;
}

bool Win32Form::pre_translate(MSG& msg) {
    if (MenuCommand command{}; menu_shortcut(layout_.id, msg, command)) {
        events_.menu_chosen(layout_.id, command);
        return true;
    }
    if (msg.message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        const int at = index_of(focus);
        const ControlKind kind =
            at >= 0 ? layout_.controls[static_cast<std::size_t>(at)].kind : ControlKind::Label;
        switch (msg.wParam) {
            case VK_TAB:
                // The table's Tab order, option buttons one by one, whatever
                // the system's dialog keyboard would make of a group.
                if (GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
                    move_in_tab_order(focus, GetKeyState(VK_SHIFT) >= 0)) {
                    return true;
                }
                break;
            case VK_RETURN:
                // Enter presses the push button that has the focus; in a
                // box it presses nothing.
                if (at >= 0 && kind == ControlKind::Button) {
                    SendMessageW(focus, BM_CLICK, 0, 0);
                    return true;
                }
                if (at >= 0 && kind == ControlKind::TextBox) return true;
                break;
            case VK_UP:
                if (move_among_options(focus, Arrow::Up)) return true;
                break;
            case VK_DOWN:
                if (move_among_options(focus, Arrow::Down)) return true;
                break;
            case VK_LEFT:
                if (move_among_options(focus, Arrow::Left)) return true;
                break;
            case VK_RIGHT:
                if (move_among_options(focus, Arrow::Right)) return true;
                break;
            default:
                break;
        }
    }
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void Win32Form::command(int index, int code, HWND from) {
    const Control& c = layout_.controls[static_cast<std::size_t>(index)];
    switch (c.kind) {
        case ControlKind::Button:
            if (code == BN_CLICKED) {
                events_.clicked(layout_.id, c.id);
            } else if (code == BN_SETFOCUS || code == BN_KILLFOCUS) {
                SendMessageW(from, BM_SETSTYLE,
                             code == BN_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
            }
            break;
        case ControlKind::Option:
            // A click, the space bar or an arrow key (BM_CLICK) on an option
            // button selects it, and it alone.
            if (code == BN_CLICKED) {
                check_only(static_cast<std::size_t>(index));
                events_.option_chosen(layout_.id, c.mode);
            }
            break;
        case ControlKind::TextBox:
            if (code == EN_SETFOCUS) {
                if (const std::string* whole =
                        values_.keyboard_came(static_cast<std::size_t>(index))) {
                    SetWindowTextW(from, wide_from_text(*whole).c_str());
                    SendMessageW(from, EM_SETSEL, 0, 0);
                }
            } else if (code == EN_KILLFOCUS) {
                if (values_.keyboard_left(static_cast<std::size_t>(index)))
                    apply_value(static_cast<std::size_t>(index));
            } else if (code == EN_CHANGE) {
                for (const auto& b : boxes_) {
                    if (b->hwnd() == from) b->changed();
                }
            }
            break;
        case ControlKind::Label:
            break;
    }
}

LRESULT Win32Form::colour(HDC dc, HWND child, bool edit) {
    const int at = index_of(child);
    if (at < 0) return -1;
    const LookColours colours = look_colours(layout_.controls[static_cast<std::size_t>(at)].look);
    if (!colours.text && colours.ground == Ground::Own) return -1;
    int background = edit ? COLOR_WINDOW : COLOR_BTNFACE;
    if (colours.ground == Ground::MenuBar) background = COLOR_MENU;
    if (colours.ground == Ground::ScrollBar) background = COLOR_SCROLLBAR;
    HBRUSH brush = colours.ground == Ground::LightGrey ? grey_ : nullptr;
    if (colours.text) SetTextColor(dc, win32_colour(*colours.text));
    SetBkColor(dc, brush ? win32_colour(kLightGrey) : GetSysColor(background));
    return reinterpret_cast<LRESULT>(brush ? brush : GetSysColorBrush(background));
}

LRESULT CALLBACK Win32Form::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* form = static_cast<Win32Form*>(create->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, msg, wp, lp);
    return form->handle(msg, wp, lp);
}

LRESULT Win32Form::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            // Enter where no push button has the keyboard, and Escape
            // anywhere, come from the system's dialog keyboard as IDOK and
            // IDCANCEL: the forms are no dialogs to accept or cancel, and
            // do nothing with them.
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) return 0;
            // An item of the form's menu bar: no control sends it.
            if (MenuCommand command{};
                lp == 0 && HIWORD(wp) == 0 && command_of_menu_item(LOWORD(wp), command)) {
                events_.menu_chosen(layout_.id, command);
                return 0;
            }
            const int at = index_of(reinterpret_cast<HWND>(lp));
            if (at >= 0) command(at, HIWORD(wp), reinterpret_cast<HWND>(lp));
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            const LRESULT brush = colour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp),
                                         msg == WM_CTLCOLOREDIT);
            if (brush != -1) return brush;
            break;
        }
        case WM_ACTIVATE:
            // The keyboard goes back to the control that had it when the
            // form was left for another window or a message.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (index_of(focus) >= 0) focus_ = focus;
                return 0;
            }
            if (focus_ && IsWindow(focus_) && !HIWORD(wp)) {
                SetFocus(focus_);
                return 0;
            }
            break;
        case WM_CLOSE:
            // A data form or a result form: the user ends the program. Wait
            // stays, and the run follows.
            if (layout_.closing_ends_program) events_.closed(layout_.id);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace fsf::forms
