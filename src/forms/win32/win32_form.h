// One form as a top-level window of the platform's own controls, built from
// its table: static texts, edit boxes, option buttons and push buttons at
// the table's twips in pixels, the looks, the Tab order, the first focus and
// the fonts that show every caption whole.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caption_fit.h"
#include "form_behaviour.h"
#include "form_layouts.h"
#include "front_end.h"
#include "gdi_text.h"

namespace fsf::forms {

// An edit control seen as a Box. Every change of its text, typed or written,
// runs the check at once, nested where the check writes the box again; the
// same text written again runs nothing, while the same text typed again (a
// selection typed over with what it held) is an edit like any other and runs
// the check. After a text written by the program the caret stands where
// caret_after_write() puts it.
//
// Until its form's windows are made the box keeps its text itself, and a
// change runs the check just the same.
class EditBox : public Box {
  public:
    explicit EditBox(ControlId id) : id_(id) {}
    ~EditBox() override;
    EditBox(const EditBox&) = delete;
    EditBox& operator=(const EditBox&) = delete;
    std::string text() const override;
    void set_text(std::string_view text) override;

    void set_check(BoxCheck check) { check_ = std::move(check); }
    // The control reported a change of its text (EN_CHANGE).
    void changed();
    // The box's edit control, made now: it takes the text kept so far,
    // which is no change.
    void attach(HWND edit);
    HWND hwnd() const { return edit_; }
    ControlId id() const { return id_; }

  private:
    static LRESULT CALLBACK edit_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                      DWORD_PTR self);
    // The caret where the write of the program leaves it, in sight.
    void caret_after_written();
    // Where the whole text fits the box again, none of it stays scrolled
    // out of sight.
    void scroll_into_sight();

    HWND edit_ = nullptr;
    // How deep the control stands inside a write of its text (WM_SETTEXT),
    // the program's or anyone's, as against the user's edits.
    int writing_ = 0;
    ControlId id_;
    BoxCheck check_;
    std::string kept_;  // the text while there is no control
    // The text the check last saw: a change to the same text is none.
    std::string seen_;
};

class Win32Form : public FormWindow {
  public:
    Win32Form(GdiFonts& fonts, const FormLayout& layout, FormEvents& events);
    ~Win32Form() override;
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    void show_placed() override;
    void hide() override;
    bool visible() const override;
    void paint_now() override;
    Box* box(ControlId id) override;
    void set_check(ControlId box, BoxCheck check) override;
    void set_value_text(ControlId id, std::string_view text) override;
    std::string value_text(ControlId id) const override { return values_.text(id); }
    void select_option(int mode) override;

    // The form's window, made with its controls at the first need.
    HWND hwnd() const {
        const_cast<Win32Form*>(this)->realize();
        return hwnd_;
    }
    const FormLayout& layout() const { return layout_; }
    // Whether the form's window and controls have been made.
    bool realized() const { return hwnd_ != nullptr; }
    // The control of a table row, by its id or by its index in the table.
    HWND control(ControlId id) const;
    HWND control_at(std::size_t index) const {
        const_cast<Win32Form*>(this)->realize();
        return controls_[index];
    }
    // The font each control was given, in the order of the table; empty
    // until the form first shows.
    const std::vector<CaptionFit>& fits() const { return fits_; }
    // The tooltip control that shows the whole of a value cut short; null
    // until the form has one.
    HWND tooltip() const { return tooltip_; }

    // The form that `window` is or lies in; null for any other window.
    static Win32Form* of(HWND window);
    // The form's keyboard, before a message is dispatched: Tab, the arrows
    // among option buttons, Enter on a push button. True where the message
    // has been handled.
    bool pre_translate(MSG& msg);

    // Where a window of `width` x `height` opens in the free area `work`:
    // at its centre, or at its top left corner where the window is larger.
    static POINT placement(const RECT& work, int width, int height);

    // The window class of every form; registered once.
    static const wchar_t* window_class();

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    // Makes the form's window and its controls, once. A form that the
    // start-up creates hidden (In_4, for the box it writes) makes its windows
    // only when it first shows: the mode form appears sooner.
    void realize();
    void create_controls();
    // The tooltip control, made at the first need.
    HWND made_tooltip();
    void fit_all();
    void apply_fit(std::size_t index, const CaptionFit& fit);
    const GdiCaptionToolkit& toolkit_of(std::size_t index) const;
    // Draws the value of control `index`, fitted; a value cut short gets
    // its whole in the tooltip.
    void apply_value(std::size_t index);
    // The index in the table of a child window of the form, or -1.
    int index_of(HWND child) const;
    void command(int index, int code, HWND from);
    LRESULT colour(HDC dc, HWND child, bool edit);
    // The option button of table row `chosen` checked, every other one of
    // the form not.
    void check_only(std::size_t chosen);
    bool move_among_options(HWND focus, Arrow arrow);
    bool move_in_tab_order(HWND focus, bool forward);
    // Removes the keys and mouse clicks that wait in the queue.
    static void drop_pending_input();

    GdiFonts& fonts_;
    const FormLayout& layout_;
    FormEvents& events_;
    GdiCaptionToolkit toolkit_;
    GdiCaptionToolkit alarm_toolkit_;
    HWND hwnd_ = nullptr;
    std::vector<HWND> controls_;  // in the order of the table
    std::vector<CaptionFit> fits_;
    FormValues values_;
    HWND tooltip_ = nullptr;
    std::vector<std::unique_ptr<EditBox>> boxes_;
    HWND focus_ = nullptr;  // the control to give the keyboard back to
    HBRUSH grey_ = nullptr;
    bool fitted_ = false;
};

}  // namespace fsf::forms
