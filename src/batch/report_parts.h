// The pieces that the report page's plots and maps share: numbers and texts
// for the page, scales, ticks and axes, colours, and what a result row
// gives a plot.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result_row.h"

namespace fsf::batch::report {

// A number for the page: fixed decimals, a point whatever the locale.
std::string fixed(double value, int decimals);
std::string plural(std::size_t n, std::string_view one, std::string_view many);
// Up to `shown` names, then how many more: a tooltip stays readable.
std::string names_of(const std::vector<std::string>& names, std::size_t shown = 8);
// A tooltip of an SVG element.
std::string title(std::string_view text);

// Round steps (1, 2 or 5 times a power of ten) covering the range; with
// `whole`, steps of at least 1.
std::vector<double> ticks(double low, double high, bool whole = false, int wanted = 5);
// Decimals enough for the ticks of a range this wide.
int decimals_for(double span);

// A linear map of a range of values onto a range of pixels.
struct Scale {
    double low, high, from, to;
    double operator()(double v) const {
        if (!(high > low)) return (from + to) / 2;
        return from + (v - low) / (high - low) * (to - from);
    }
};

// The range of the values, widened a little so that no mark sits on the
// frame, and to a unit around a single value.
std::pair<double, double> padded_range(double low, double high);

struct Rgb {
    double r, g, b;
};
std::string colour_text(Rgb c);
Rgb mix(Rgb a, Rgb b, double t);
// Moves: blue down, red up, nearly white for none.
std::string move_colour(double move, double largest);
// Values of one run: dark violet low, yellow high.
std::string value_colour(double value, double low, double high);

inline constexpr double kPi = 3.14159265358979323846;

// The size of a plot and its margins, in pixels.
inline constexpr int kWidth = 440, kHeight = 340;
inline constexpr int kLeft = 56, kRight = 14, kTop = 14, kBottom = 44;

// Past this many marks a plot draws how many cases fall in each small cell
// instead of one mark each, and keeps marks only for the cases worth finding
// (the largest moves, the changed results), and a table lists this many
// rows: a page of 100,000 cases stays a few megabytes that a browser draws
// at once. The differences file lists every one.
inline constexpr std::size_t kMarksAtMost = 2000;
inline constexpr std::size_t kRowsAtMost = 1000;

// The name of a histogram's y axis: axes() gives an axis of this name
// whole-number ticks.
inline constexpr std::string_view kCases = "cases";

std::string svg_open(const std::string& id, const std::string& label, int width = kWidth,
                     int height = kHeight);
// The frame, the ticks and their labels, and the names of the axes (HTML:
// a unit may hold a character reference).
std::string axes(const Scale& x, const Scale& y, const std::string& x_name,
                 const std::string& y_name, bool y_ticks = true);

// The field-strength column of a row: FS from Output_P, FS_LINE from Output_L.
Column field_strength_column(const ResultRow& row);
// The number of a column's text, if it is a finite one.
std::optional<double> finite(const std::string& text);

// The unit of a number column as HTML, empty for none; and the column's name
// with its unit in brackets, as HTML.
std::string_view unit_of(std::string_view column);
std::string with_unit(std::string_view column);
// The unit of a column's move: a difference of two levels is in dB,
// whatever they were levels of.
std::string_view move_unit_of(std::string_view column);

}  // namespace fsf::batch::report
