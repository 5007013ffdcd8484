// Helpers shared by the report page's plots and maps: number and text
// formatting, scales, ticks and axes, colours, and reading plot values from
// a result row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result_row.h"

namespace fsf::batch::report {

// Formats a number with fixed decimals and always a decimal point, whatever
// the locale.
std::string fixed(double value, int decimals);
std::string plural(std::size_t n, std::string_view one, std::string_view many);
// Lists up to `shown` names and then how many more there are, so a tooltip
// stays readable.
std::string names_of(const std::vector<std::string>& names, std::size_t shown = 8);
// The tooltip of an SVG element.
std::string title(std::string_view text);

// Tick positions at round steps (1, 2 or 5 times a power of ten) covering the
// range; with `whole`, the step is at least 1.
std::vector<double> ticks(double low, double high, bool whole = false, int wanted = 5);
// How many decimals the ticks of a range this wide need.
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
// frame; a single value gets a range of one unit around it.
std::pair<double, double> padded_range(double low, double high);

struct Rgb {
    double r, g, b;
};
std::string colour_text(Rgb c);
Rgb mix(Rgb a, Rgb b, double t);
// Colours for moves: blue for down, red for up, nearly white for none.
std::string move_colour(double move, double largest);
// Colours for the values of one run: dark violet for low, yellow for high.
std::string value_colour(double value, double low, double high);

inline constexpr double kPi = 3.14159265358979323846;

// The size of a plot and its margins, in pixels.
inline constexpr int kWidth = 440, kHeight = 340;
inline constexpr int kLeft = 56, kRight = 14, kTop = 14, kBottom = 44;

// Beyond kMarksAtMost marks, a plot shows how many cases fall in each small
// cell instead of one mark per case, and keeps marks only for the cases worth
// finding (the largest moves, the changed results); a table shows at most
// kRowsAtMost rows. This keeps a page of 100,000 cases to a few megabytes
// that a browser draws at once. The differences file still lists everything.
inline constexpr std::size_t kMarksAtMost = 2000;
inline constexpr std::size_t kRowsAtMost = 1000;

// The name of a histogram's y axis; axes() gives an axis with this name
// whole-number ticks.
inline constexpr std::string_view kCases = "cases";

std::string svg_open(const std::string& id, const std::string& label, int width = kWidth,
                     int height = kHeight);
// The frame, the ticks with their labels, and the axis names. The names are
// HTML, because a unit may contain a character reference.
std::string axes(const Scale& x, const Scale& y, const std::string& x_name,
                 const std::string& y_name, bool y_ticks = true);

// The field-strength column of a row: FS for Output_P, FS_LINE for Output_L.
Column field_strength_column(const ResultRow& row);
// The column text's numeric value, if it is a finite number.
std::optional<double> finite(const std::string& text);

// The unit of a numeric column as HTML (empty if it has none), and the
// column's name with its unit in brackets, also as HTML.
std::string_view unit_of(std::string_view column);
std::string with_unit(std::string_view column);
// The unit of a column's move: the difference between two levels is in dB,
// whatever the levels were measured in.
std::string_view move_unit_of(std::string_view column);

}  // namespace fsf::batch::report
