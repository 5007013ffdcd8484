/*
 * Rules of form behaviour that need no toolkit: finding controls, keeping the values written into
 * a form, moving the focus, placing a window and choosing colours. Positions in the layout's
 * control table link the parts, since values, cut flags and focus steps all use them. A value is
 * written first and its drawing then reported, and the keyboard handlers answer from both.
 */
#include "form_behaviour.h"

#include <algorithm>
#include <vector>

namespace fsf::forms {

std::optional<std::size_t> control_index(const FormLayout& form, ControlId id) {
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        // Fixed captions all carry None, so without this test a search for None would return the
        // first caption.
        if (id != ControlId::None && form.controls[i].id == id) return i;
    }
    return std::nullopt;
}

std::size_t caret_after_write(const Box& box) { return box.text().size(); }

// Both vectors follow the table's size, so one index serves both; once they have that size, a
// further call changes nothing.
void FormValues::grow() {
    values_.resize(layout_->controls.size());
    cut_.resize(layout_->controls.size());
}

// An index beyond the table is ignored. The cut flag keeps its last state until drawn is called
// again.
void FormValues::write(std::size_t index, std::string_view text) {
    grow();
    if (index < values_.size()) values_[index] = std::string(text);
}

// Null means nothing was written; a written empty text still gives a pointer. It points into the
// stored value, so a later write to the same index changes what it shows.
const std::string* FormValues::value(std::size_t index) const {
    return index < values_.size() && values_[index] ? &*values_[index] : nullptr;
}

std::string FormValues::text(ControlId id) const {
    const auto index = control_index(*layout_, id);
    const std::string* v = index ? value(*index) : nullptr;
    return v ? *v : std::string();
}

void FormValues::drawn(std::size_t index, bool cut) {
    grow();
    if (index < cut_.size()) cut_[index] = cut;
}

// Gives the whole value, not the drawn beginning, and only where that drawing was cut.
const std::string* FormValues::keyboard_came(std::size_t index) const {
    return keyboard_left(index) ? value(index) : nullptr;
}

bool FormValues::keyboard_left(std::size_t index) const {
    return value(index) && index < cut_.size() && cut_[index];
}

std::optional<std::size_t> tab_step(const FormLayout& form, std::optional<std::size_t> from,
                                    bool forward, const std::function<bool(std::size_t)>& usable) {
    std::vector<std::size_t> order;
    for (const ControlId id : form.tab_order) {
        if (const auto i = control_index(form, id)) order.push_back(*i);
    }
    const auto n = static_cast<long>(order.size());
    if (n == 0) return std::nullopt;
    const auto here = from ? std::find(order.begin(), order.end(), *from) : order.end();
    // From outside the order, Tab goes to its first control and Shift+Tab
    // to its last.
    const long at = here == order.end() ? (forward ? -1 : 0) : here - order.begin();
    for (long step = 1; step <= n; ++step) {
        // The second "+ n" keeps the remainder from being negative: with n = 5, at = 0 and one
        // step back, -1 becomes 4. Step n comes back to the starting control, so it is returned if
        // it alone is usable.
        const long k = ((at + (forward ? step : -step)) % n + n) % n;
        const std::size_t i = order[static_cast<std::size_t>(k)];
        if (!usable || usable(i)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> arrow_step(const FormLayout& form, std::size_t from, Arrow arrow) {
    if (from >= form.controls.size() || form.controls[from].kind != ControlKind::Option)
        return std::nullopt;
    std::vector<std::size_t> options;
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        if (form.controls[i].kind == ControlKind::Option) options.push_back(i);
    }
    const std::size_t n = options.size();
    const auto k =
        static_cast<std::size_t>(std::find(options.begin(), options.end(), from) - options.begin());
    const bool forward = arrow == Arrow::Down || arrow == Arrow::Right;
    // Adding n - 1 steps back without going below zero in unsigned arithmetic: from k = 0 of 18
    // options it gives 17.
    return options[(k + (forward ? 1 : n - 1)) % n];
}

PixelPoint placement(const PixelRect& free_area, int width, int height) {
    // One side too large is enough to give up centring on both axes.
    if (width > free_area.width || height > free_area.height)
        return {free_area.left, free_area.top};
    return {free_area.left + (free_area.width - width) / 2,
            free_area.top + (free_area.height - height) / 2};
}

LookColours look_colours(Look look) {
    switch (look) {
        case Look::Plain:
            return {};
        case Look::Value:
        case Look::ValueRight:
            return {kValueBlue, Ground::Own};
        case Look::VersionValue:
            return {kValueBlue, Ground::LightGrey};
        case Look::ResultBox:
        case Look::ResultBoxRight:
            return {kValueBlue, Ground::MenuBar};
        case Look::ResultBoxScrollBar:
            return {kValueBlue, Ground::ScrollBar};
        case Look::Alarm:
            return {kAlarmRed, Ground::Own};
    }
    // Reached only by a value outside the listed looks, which is coloured as Plain.
    return {};
}

}  // namespace fsf::forms
