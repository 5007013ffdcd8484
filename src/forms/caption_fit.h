// Choosing the type size at which a caption shows whole in the place its
// form's table gives it. The rule is the program's own; a front end only
// measures texts in its toolkit's fonts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "form_layouts.h"

namespace fsf::forms {

struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }   // one past the last column
    int bottom() const { return top + height; }  // one past the last row
};

struct TextExtent {
    int width = 0, height = 0;
};

class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The extent of `text` drawn at `point_size` in the forms' family, its
    // glyphs at `stretch` percent of their normal width: on one line where
    // `wrap_width` is 0, else broken at blanks into lines no wider than
    // `wrap_width` pixels.
    virtual TextExtent extent(std::string_view text, double point_size, int stretch,
                              int wrap_width) const = 0;
    // The extent of `beginning` followed by kCutSign, on one line at
    // `point_size`, as a value cut short is drawn.
    virtual TextExtent cut_extent(std::string_view beginning, double point_size) const = 0;
};

// The sign after the beginning of a value too wide for its control. The
// program's 8-bit sets lack it on Latin-1 systems, so each front end draws
// it in its own wide text.
inline constexpr char32_t kCutSign = U'\u2026';

// A table row's rectangle in pixels at `dpi`.
PixelRect pixel_rect(const Control& c, double dpi);

// The room that the text of control `index` has: its rectangle within the
// form, cut where another control starts inside it, below or to the right of
// its top left corner.
PixelRect text_room(const FormLayout& form, std::size_t index, double dpi);

struct CaptionFit {
    double point_size = 0;
    int stretch = 100;
    bool wrap = false;
    bool fits = false;
};

inline constexpr double kSmallestPointSize = 6.0;

// The largest size, not above `base_point_size`, at which `text` fits into
// `width` x `height` pixels: on one line, or, where `may_wrap`, broken at
// blanks. With `keep_size` the size stays and the glyphs are narrowed first;
// the size gives way only when no narrowing is enough.
CaptionFit fit_caption(const TextMeasure& measure, std::string_view text, int width, int height,
                       double base_point_size, bool may_wrap, bool keep_size = false);

// What a front end knows of its controls beyond measuring texts.
class CaptionToolkit : public TextMeasure {
  public:
    // Where in a control of `width` x `height` pixels the toolkit draws its
    // caption: all of it for a label; within the frame of a push button;
    // right of the indicator of an option button; within the margins of a
    // (read-only, borderless) text box.
    virtual PixelRect caption_area(ControlKind kind, int width, int height) const = 0;
};

// The size of the forms' type: the tables were drawn for an 8-point dialog
// font of narrow metrics.
inline constexpr double kFormPointSize = 8.0;
// Wait's red "Calculation" line.
inline constexpr double kAlarmPointSize = 18.0;

// The caption `text` of control `index` (a label, a value, an option or a
// push button) fitted to its room at `form_point_size`.
CaptionFit fit_control(const FormLayout& form, std::size_t index, std::string_view text,
                       const CaptionToolkit& toolkit, double dpi, double form_point_size);

// Every caption of the form fitted at once: `texts` in the order of the
// table, its captions where empty (a text box gets a fit at the form's
// size); the option buttons share the size of the one that needs the
// smallest, so that their column reads as one list.
std::vector<CaptionFit> fit_form(const FormLayout& form, const std::vector<std::string>& texts,
                                 const CaptionToolkit& toolkit, double dpi, double form_point_size);

// How a value (a value label or a result box) is drawn: whole where it fits
// as a caption would, down to the smallest size a caption takes; else, at
// that size on one line, as many characters of its beginning as fit with
// kCutSign after them. The whole value stays the control's: its tooltip,
// and what the form gives as the value's text.
struct ValueFit {
    CaptionFit fit;         // the size it is drawn at; fits: whole
    std::size_t shown = 0;  // characters of the value's beginning drawn
    bool cut = false;       // kCutSign drawn after them
};

// The rule on a room of `width` x `height` pixels.
ValueFit fit_value_text(const TextMeasure& measure, std::string_view text, int width, int height,
                        double base_point_size, bool may_wrap);

// The value `text` of control `index` fitted to its room: a label as its
// captions are (fit_control); a result box on one line within the room the
// toolkit's edit control leaves its text.
ValueFit fit_value(const FormLayout& form, std::size_t index, std::string_view text,
                   const CaptionToolkit& toolkit, double dpi, double form_point_size);

// Whether `text` fits `width` x `height` at `point_size` and `stretch`.
bool caption_fits(const TextMeasure& measure, std::string_view text, int width, int height,
                  double point_size, int stretch, bool wrap);

}  // namespace fsf::forms
