#include "form_behaviour.h"

#include <algorithm>
#include <vector>

namespace fsf::forms {

namespace {

std::optional<std::size_t> index_of(const FormLayout& form, const std::string& name) {
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        if (!name.empty() && form.controls[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> tab_step(const FormLayout& form, std::optional<std::size_t> from,
                                    bool forward, const std::function<bool(std::size_t)>& usable) {
    std::vector<std::size_t> order;
    for (const std::string& name : form.tab_order) {
        if (const auto i = index_of(form, name)) order.push_back(*i);
    }
    const auto n = static_cast<long>(order.size());
    if (n == 0) return std::nullopt;
    const auto here = from ? std::find(order.begin(), order.end(), *from) : order.end();
    // From outside the order, Tab goes to its first control and Shift+Tab
    // to its last.
    const long at = here == order.end() ? (forward ? -1 : 0) : here - order.begin();
    for (long step = 1; step <= n; ++step) {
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
    return options[(k + (forward ? 1 : n - 1)) % n];
}

PixelPoint placement(const PixelRect& free_area, int width, int height) {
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
    return {};
}

}  // namespace fsf::forms
