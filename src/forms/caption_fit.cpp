#include "caption_fit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fsf::forms {

namespace {
constexpr double kStep = 0.5;
constexpr int kTouch = 2;                // pixels
constexpr double kLoneWordShrink = 1.0;  // points
constexpr std::size_t kShortCaptionWords = 4;

// The words of a caption, as the blanks part them.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Whether `text`, broken at blanks into lines of at most `width` pixels as
// the toolkits break it (greedily, each line as full as it can be), leaves
// a single word on its last line.
bool ends_with_lone_word(const TextMeasure& measure, std::string_view text, double point_size,
                         int width) {
    std::size_t lines = 0;
    std::size_t words_on_line = 0;
    std::string line;
    for (std::string_view word : words_of(text)) {
        std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && measure.extent(longer, point_size, 100, 0).width > width) {
            ++lines;
            line = std::string(word);
            words_on_line = 1;
        } else {
            line = std::move(longer);
            ++words_on_line;
        }
    }
    return lines >= 1 && words_on_line == 1;
}
}  // namespace

PixelRect pixel_rect(const Control& c, double dpi) {
    const int x = twips_to_pixels(c.left, dpi);
    const int y = twips_to_pixels(c.top, dpi);
    return {x, y, twips_to_pixels(c.left + c.width, dpi) - x,
            twips_to_pixels(c.top + c.height, dpi) - y};
}

PixelRect text_room(const FormLayout& form, std::size_t index, double dpi) {
    PixelRect r = pixel_rect(form.controls[index], dpi);
    // Within the form's client area.
    const int form_w = twips_to_pixels(form.width, dpi);
    const int form_h = twips_to_pixels(form.height, dpi);
    int right = std::min(r.right(), form_w);
    int bottom = std::min(r.bottom(), form_h);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    for (std::size_t j = 0; j < form.controls.size(); ++j) {
        if (j == index) continue;
        const PixelRect o = pixel_rect(form.controls[j], dpi);
        // The tables' rows touch and often overlap by a pixel or two where
        // twips round: only a control that shares more than that is a
        // neighbour, below or to the right.
        const bool across = std::min(o.right(), right) - std::max(o.left, r.left) > kTouch;
        const bool level = std::min(o.bottom(), bottom) - std::max(o.top, r.top) > kTouch;
        if (across && o.top > r.top && o.top < bottom) bottom = o.top;
        if (level && o.left > r.left && o.left < right) right = o.left;
    }
    r.width = std::max(right - r.left, 0);
    r.height = std::max(bottom - r.top, 0);
    return r;
}

bool caption_fits(const TextMeasure& measure, std::string_view text, int width, int height,
                  double point_size, int stretch, bool wrap) {
    if (width <= 0 || height <= 0) return text.empty();
    const TextExtent e = measure.extent(text, point_size, stretch, wrap ? width : 0);
    return e.width <= width && e.height <= height;
}

CaptionFit fit_caption(const TextMeasure& measure, std::string_view text, int width, int height,
                       double base_point_size, bool may_wrap, bool keep_size) {
    if (keep_size) {
        for (int stretch = 100; stretch >= 70; stretch -= 5) {
            if (caption_fits(measure, text, width, height, base_point_size, stretch, false))
                return {base_point_size, stretch, false, true};
        }
    }
    // A short caption broken to leave one word alone on its last line reads
    // worse than the caption a little smaller on one line: such a wrap is put
    // off while a size at most kLoneWordShrink smaller holds the whole on one
    // line. A longer caption wraps as its row allows.
    const bool short_caption = words_of(text).size() <= kShortCaptionWords;
    std::optional<CaptionFit> lone_word_wrap;
    for (double s = base_point_size; s >= kSmallestPointSize - 1e-9; s -= kStep) {
        if (lone_word_wrap && s < lone_word_wrap->point_size - kLoneWordShrink - 1e-9) break;
        if (caption_fits(measure, text, width, height, s, 100, false)) return {s, 100, false, true};
        if (!lone_word_wrap && may_wrap &&
            caption_fits(measure, text, width, height, s, 100, true)) {
            const CaptionFit wrapped{s, 100, true, true};
            if (!short_caption || !ends_with_lone_word(measure, text, s, width)) return wrapped;
            lone_word_wrap = wrapped;
        }
    }
    if (lone_word_wrap) return *lone_word_wrap;
    return {kSmallestPointSize, 100, may_wrap, false};
}

CaptionFit fit_control(const FormLayout& form, std::size_t index, std::string_view text,
                       const CaptionToolkit& toolkit, double dpi, double form_point_size) {
    const Control& c = form.controls[index];
    if (c.kind == ControlKind::TextBox) return {form_point_size, 100, false, true};
    const PixelRect room = text_room(form, index, dpi);
    int width = room.width;
    int height = room.height;
    if (c.kind == ControlKind::Option || c.kind == ControlKind::Button) {
        const PixelRect own = pixel_rect(c, dpi);
        const PixelRect area = toolkit.caption_area(c.kind, own.width, own.height);
        width = std::min(width, area.width);
        height = std::min(height, area.height);
    }
    const bool alarm = c.look == Look::Alarm;
    const bool may_wrap = c.kind == ControlKind::Label && !alarm;
    return fit_caption(toolkit, text, width, height, alarm ? kAlarmPointSize : form_point_size,
                       may_wrap, alarm);
}

ValueFit fit_value_text(const TextMeasure& measure, std::string_view text, int width, int height,
                        double base_point_size, bool may_wrap) {
    const CaptionFit whole =
        fit_caption(measure, text, width, height, base_point_size, may_wrap, false);
    if (whole.fits) return {whole, text.size(), false};
    // Too wide even at the smallest size: the longest beginning that shows
    // with the sign after it, blanks before the sign dropped.
    std::size_t shown = text.size();
    while (shown > 0 && measure.cut_extent(text.substr(0, shown), kSmallestPointSize).width > width)
        --shown;
    while (shown > 0 && text[shown - 1] == ' ') --shown;
    return {{kSmallestPointSize, 100, false, false}, shown, true};
}

ValueFit fit_value(const FormLayout& form, std::size_t index, std::string_view text,
                   const CaptionToolkit& toolkit, double dpi, double form_point_size) {
    // A label as fit_control fits its caption; a result box on one line.
    const Control& c = form.controls[index];
    const PixelRect room = text_room(form, index, dpi);
    const PixelRect own = pixel_rect(c, dpi);
    const PixelRect area = toolkit.caption_area(c.kind, own.width, own.height);
    const int width = std::min(room.width, area.width);
    const int height = std::min(room.height, area.height);
    const bool may_wrap = c.kind == ControlKind::Label;
    return fit_value_text(toolkit, text, width, height, form_point_size, may_wrap);
}

std::vector<CaptionFit> fit_form(const FormLayout& form, const std::vector<std::string>& texts,
                                 const CaptionToolkit& toolkit, double dpi,
                                 double form_point_size) {
    std::vector<CaptionFit> fits;
    fits.reserve(form.controls.size());
    double smallest_option = form_point_size;
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        const std::string_view text =
            i < texts.size() && !texts[i].empty() ? texts[i] : form.controls[i].caption;
        fits.push_back(fit_control(form, i, text, toolkit, dpi, form_point_size));
        if (form.controls[i].kind == ControlKind::Option)
            smallest_option = std::min(smallest_option, fits.back().point_size);
    }
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        if (form.controls[i].kind == ControlKind::Option) fits[i].point_size = smallest_option;
    }
    return fits;
}

}  // namespace fsf::forms
