/*
 * Builds the pieces of SVG and HTML text that the report's plots are put together from, along with
 * the numbers behind them. Nothing here changes shared state, so the functions can be called in
 * any order. What does have an order is the markup: svg_open() leaves its element open for the
 * caller to fill and close, while axes() returns a complete group. axes() takes its tick positions
 * from ticks(), turns them into pixels through the two scales and formats them with fixed().
 */
#include "report_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report_page.h"

namespace fsf::batch::report {

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    // A value that would round to zero loses its sign here: -0.04 at one decimal gives "0.0", not
    // "-0.0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    char buffer[64];
    // A number too long for the buffer, such as 1e70, makes to_chars report an error, and the
    // result is then "0".
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Ten names with `shown` at 8 give eight names and " and 2 more". The names are not escaped here;
// title() does that for a tooltip.
std::string names_of(const std::vector<std::string>& names, std::size_t shown) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
        out += (i ? ", " : "") + names[i];
    }
    if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

std::string title(std::string_view text) { return "<title>" + html_escaped(text) + "</title>"; }

// With `whole`, only whole steps are used, because a count's labels would
// otherwise repeat (0, 0, 1, 2, 2 for a tallest bar of two).
std::vector<double> ticks(double low, double high, bool whole, int wanted) {
    if (!(high > low)) return {low};
    const double raw = (high - low) / wanted;
    // The largest power of ten not above the raw step. For 0 to 23 with five wanted, raw is 4.6
    // and power is 1, so the loop settles on 5 and the ticks are 0, 5, 10, 15 and 20.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    if (whole) step = std::max(step, 1.0);
    std::vector<double> out;
    // Starts at the first multiple of the step inside the range. The small allowance keeps a last
    // tick that accumulated rounding has pushed just past `high`.
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step) {
        out.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
    }
    return out;
}

int decimals_for(double span) {
    if (span >= 50) return 0;
    if (span >= 5) return 1;
    if (span >= 0.5) return 2;
    return 3;
}

// A range without width is opened by one on each side, so 7 alone gives 6 to 8; 0 to 100 becomes
// -5 to 105.
std::pair<double, double> padded_range(double low, double high) {
    if (!(high > low)) return {low - 1, high + 1};
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

std::string colour_text(Rgb c) {
    auto hex = [](double v) {
        const int n = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
        const char* digits = "0123456789abcdef";
        return std::string{digits[n / 16], digits[n % 16]};
    };
    return "#" + hex(c.r) + hex(c.g) + hex(c.b);
}
// Does not limit `t`; the callers keep it within 0 to 1.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
std::string move_colour(double move, double largest) {
    const Rgb down{33, 102, 172}, none{247, 247, 247}, up{178, 24, 43};
    // With no move at all `largest` is 0, and the test avoids dividing by it. A move of -2 with a
    // largest of 4 gives -0.5, halfway from near white to blue.
    const double t = largest > 0 ? std::clamp(move / largest, -1.0, 1.0) : 0;
    return colour_text(t < 0 ? mix(none, down, -t) : mix(none, up, t));
}
std::string value_colour(double value, double low, double high) {
    const Rgb a{68, 1, 84}, b{33, 145, 140}, c{253, 231, 37};
    // Equal ends give the middle colour. From 0 to 100, a value of 75 gives 0.75, halfway between
    // the second and third colours.
    const double t = high > low ? std::clamp((value - low) / (high - low), 0.0, 1.0) : 0.5;
    return colour_text(t < 0.5 ? mix(a, b, t * 2) : mix(b, c, t * 2 - 1));
}

std::string svg_open(const std::string& id, const std::string& label, int width, int height) {
    return "<svg id=\"" + id +
           "\" class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           std::to_string(width) + " " + std::to_string(height) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" role=\"img\" aria-label=\"" + html_escaped(label) + "\">";
}

std::string axes(const Scale& x, const Scale& y, const std::string& x_name,
                 const std::string& y_name, bool y_ticks) {
    std::string s = "<g class=\"axes\">";
    // SVG's y grows downwards, so y.from is the bottom edge and y.to the top; the height is
    // positive only in that order.
    s += "<rect x=\"" + fixed(x.from, 1) + "\" y=\"" + fixed(y.to, 1) + "\" width=\"" +
         fixed(x.to - x.from, 1) + "\" height=\"" + fixed(y.from - y.to, 1) +
         "\" fill=\"none\" stroke=\"#888\"/>";
    // A count of cases is always a whole number.
    const bool counts = y_name == kCases;
    const int xd = decimals_for(x.high - x.low), yd = counts ? 0 : decimals_for(y.high - y.low);
    for (double t : ticks(x.low, x.high)) {
        const std::string px = fixed(x(t), 1);
        s += "<line x1=\"" + px + "\" x2=\"" + px + "\" y1=\"" + fixed(y.from, 1) + "\" y2=\"" +
             fixed(y.from + 4, 1) + "\" stroke=\"#888\"/>";
        s += "<text x=\"" + px + "\" y=\"" + fixed(y.from + 16, 1) + "\" text-anchor=\"middle\">" +
             fixed(t, xd) + "</text>";
    }
    if (y_ticks) {
        for (double t : ticks(y.low, y.high, counts)) {
            const std::string py = fixed(y(t), 1);
            s += "<line x1=\"" + fixed(x.from - 4, 1) + "\" x2=\"" + fixed(x.from, 1) + "\" y1=\"" +
                 py + "\" y2=\"" + py + "\" stroke=\"#888\"/>";
            s += "<text x=\"" + fixed(x.from - 6, 1) + "\" y=\"" + fixed(y(t) + 4, 1) +
                 "\" text-anchor=\"end\">" + fixed(t, yd) + "</text>";
        }
    }
    s += "<text x=\"" + fixed((x.from + x.to) / 2, 1) + "\" y=\"" + fixed(y.from + 34, 1) +
         "\" text-anchor=\"middle\" class=\"axis-name\">" + x_name + "</text>";
    // Keep the y axis name close to its axis, which moves inwards when a map
    // is centred in its box.
    s += "<text transform=\"translate(" + fixed(std::max(14.0, x.from - 44), 1) + " " +
         fixed((y.from + y.to) / 2, 1) +
         ") rotate(-90)\" text-anchor=\"middle\" class=\"axis-name\">" + y_name + "</text>";
    return s + "</g>";
}

// FS wins when both columns are filled, and is also the answer when both are empty.
Column field_strength_column(const ResultRow& row) {
    return row[Column::FS].empty() && !row[Column::FS_LINE].empty() ? Column::FS_LINE : Column::FS;
}

std::optional<double> finite(const std::string& text) {
    std::optional<double> v = column_number(text);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string_view unit_of(std::string_view column) {
    static const std::pair<std::string_view, std::string_view> units[] = {
        {"FS", "dB&#181;V/m"},
        {"PERMFS", "dB&#181;V/m"},
        {"FS_LINE", "dB&#181;V/m"},
        {"PROTM", "dB"},
        {"CDH", "dB"},
        {"PRT", "dBW"},
        {"D_TXRX", "km"},
        {"BORDIS", "km"},
        {"BORDIR", "degrees"},
        {"H_TX_TDB", "m"},
        {"HEFF", "m"},
        {"DH", "m"},
    };
    for (const auto& [name, unit] : units) {
        if (name == column) return unit;
    }
    return {};
}

std::string with_unit(std::string_view column) {
    const std::string_view unit = unit_of(column);
    // Only the name is escaped: the unit is already HTML, and escaping it again would show its
    // character reference as text.
    return html_escaped(column) + (unit.empty() ? "" : " (" + std::string(unit) + ")");
}

std::string_view move_unit_of(std::string_view column) {
    const std::string_view unit = unit_of(column);
    return unit.starts_with("dB") ? std::string_view("dB") : unit;
}

}  // namespace fsf::batch::report
