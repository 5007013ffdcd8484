// What both front ends do alike with a form, below the toolkit: the Tab
// order, the arrow keys among the option buttons, where a form opens, the
// colours of the looks, the keyboard after a message, the caret after a
// written box, the whole value of a cut result box and the shape of the one
// timer. A front end only asks these rules and applies the answer with its
// own calls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "caption_fit.h"
#include "form_layouts.h"

namespace fsf::forms {

// Tab (forward) and Shift+Tab (back): the index in the table of the control
// that takes the keyboard from the control at index `from` (nothing: no
// control of the Tab order has it), through the table's Tab order, option
// buttons one by one, round at either end, passing over a control that
// `usable` refuses (hidden or disabled). Nothing where none is usable.
std::optional<std::size_t> tab_step(const FormLayout& form, std::optional<std::size_t> from,
                                    bool forward, const std::function<bool(std::size_t)>& usable);

enum class Arrow { Up, Down, Left, Right };

// The option button that an arrow key moves the selection to from the
// option button at index `from`: Down and Right the next in the table's
// order, which is their order on the screen, top to bottom; Up and Left the
// one before; round at either end. Nothing where `from` is no option
// button: the key is the control's own.
std::optional<std::size_t> arrow_step(const FormLayout& form, std::size_t from, Arrow arrow);

struct PixelPoint {
    int x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Where a form whose window is `width` x `height` pixels opens on the
// screen's free area (the screen without its task bars): at its centre, or
// at its top left corner where the window is larger.
PixelPoint placement(const PixelRect& free_area, int width, int height);

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// What a look stands on.
enum class Ground {
    Own,        // the control's own background, as the toolkit draws it
    MenuBar,    // a menu bar's, which most desktops give their forms too
    ScrollBar,  // the colour of a scroll bar
    LightGrey,  // kLightGrey
};

struct LookColours {
    std::optional<Rgb> text;  // nothing: the toolkit's own
    Ground ground = Ground::Own;
};

inline constexpr Rgb kValueBlue{0, 0, 255};
inline constexpr Rgb kAlarmRed{255, 0, 0};
inline constexpr Rgb kLightGrey{0xD3, 0xD3, 0xD3};
// A scroll bar's colour where the toolkit has no system colour for it.
inline constexpr Rgb kScrollBarGrey{0xC8, 0xC8, 0xC8};

// Values in blue, Wait's line in red, the version on light grey, the
// result boxes on a menu bar's or a scroll bar's colour.
LookColours look_colours(Look look);

// The form that a message box interrupts and gives the keyboard back to
// when the user has pressed OK, of a front end's `Window` (a handle or a
// guarded pointer, empty for none).
template <class Window>
class KeyboardReturn {
  public:
    // A message is about to show while `active` is the active form (empty:
    // none): the form the message belongs to. Between two messages of one
    // check no form is active, and the form of the first stays the one.
    Window interrupted(Window active) {
        if (active) form_ = active;
        return form_;
    }
    // OK has been pressed: the form to give the keyboard back to; empty
    // where it is no longer on the screen, as `visible` sees it.
    template <class Visible>
    Window back(Visible visible) const {
        return form_ && visible(form_) ? form_ : Window{};
    }

    // Every message box and file dialog of both front ends goes through
    // here. `show(owner)` shows the box and returns after OK; `owner` is the
    // interrupted form where it is on the screen, else empty. The keyboard
    // then goes back to that form, also where the system would hand it
    // elsewhere or no window manager hands it back at all.
    template <class Visible, class Show, class GiveBack>
    void around(Window active, Visible visible, Show show, GiveBack give_back) {
        interrupted(active);
        const Window owner = back(visible);
        show(owner);
        if (!owner) return;
        if (const Window to = back(visible)) give_back(to);
    }

  private:
    Window form_{};
};

// Where the caret goes after the program wrote a text box: at the end of
// the text the box holds once every check that the write set off has run
// (a check that cuts the text writes the box again inside the first write),
// so that the user's next key goes on after it. Counted in characters of
// the 8-bit set, which is also the count of the platform's wide characters.
std::size_t caret_after_write(const Box& box);

// The values written to a form's value controls, kept whole whatever is
// drawn, and which of them are drawn cut short. A result box drawn cut
// short shows the whole value while it has the keyboard, to be read and
// selected whole, and is drawn fitted again when it loses the keyboard.
// Each front end keeps one per form and draws what it is told.
class FormValues {
  public:
    explicit FormValues(const FormLayout& layout) : layout_(&layout) {}

    // The value written to control `index`.
    void write(std::size_t index, std::string_view text);
    // The whole value of control `index`; nothing where none was written.
    const std::string* value(std::size_t index) const;
    // The whole value of control `id`; empty where none was written.
    std::string text(ControlId id) const;
    // The front end drew the value of control `index` fitted: `cut` where
    // only its beginning shows.
    void drawn(std::size_t index, bool cut);

    // Control `index` got the keyboard: the text it shows while it has it,
    // with the caret at its start; nothing where it keeps what it shows.
    const std::string* keyboard_came(std::size_t index) const;
    // Control `index` lost the keyboard: true where it is to be drawn
    // fitted again.
    bool keyboard_left(std::size_t index) const;

  private:
    void grow();
    const FormLayout* layout_;
    std::vector<std::optional<std::string>> values_;
    std::vector<bool> cut_;
};

// The index in the form's table of control `id`; nothing for ControlId::None
// or a control the form lacks.
std::optional<std::size_t> control_index(const FormLayout& form, ControlId id);

// The one timer of the program (Timer1 of In_3) as the walk sees it: one
// shot, armed anew when started again while armed. The front end runs
// fire() when its platform's timer comes due and stops the platform's timer
// where it repeats.
class OneShot {
  public:
    void arm(std::function<void()> tick) {
        tick_ = std::move(tick);
        armed_ = true;
    }
    bool armed() const { return armed_; }
    // Runs the armed tick once; nothing where none is armed. The tick may
    // arm the timer again: it runs from a copy, disarmed first.
    void fire() {
        if (!armed_) return;
        armed_ = false;
        const auto tick_now = tick_;
        if (tick_now) tick_now();
    }

  private:
    std::function<void()> tick_;
    bool armed_ = false;
};

}  // namespace fsf::forms
