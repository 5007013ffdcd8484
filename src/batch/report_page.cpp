#include "report_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "base_layer.h"
#include "differences.h"
#include "output_text.h"
#include "report_made.h"
#include "report_parts.h"

namespace fsf::batch {

namespace {

using namespace report;

// Side length in pixels of a density cell in the scatter plots and in the
// map, which is larger.
constexpr int kCell = 5, kMapCell = 8;

// The size of the map and its margin, in pixels.
constexpr int kMapWidth = 900, kMapHeight = 640, kMapMargin = 50;

// How many cases fall in each cell of a density plot, keyed by the cell's
// corner, and the sum of their values when the cell is coloured by value.
struct Cell {
    std::size_t cases = 0;
    std::size_t valued = 0;
    double sum = 0;
};
using Cells = std::map<std::pair<int, int>, Cell>;

std::pair<int, int> cell_of(double px, double py, int size) {
    return {static_cast<int>(std::floor(px / size)), static_cast<int>(std::floor(py / size))};
}

std::string cell_rect(std::pair<int, int> at, int size, const std::string& fill, double opacity,
                      const std::string& tooltip) {
    return "<rect class=\"density\" x=\"" + std::to_string(at.first * size) + "\" y=\"" +
           std::to_string(at.second * size) + "\" width=\"" + std::to_string(size) +
           "\" height=\"" + std::to_string(size) + "\" fill=\"" + fill + "\" fill-opacity=\"" +
           fixed(opacity, 2) + "\">" + title(tooltip) + "</rect>";
}

// Opacity grows with the logarithm of the count, so that a cell with a single
// case is still visible next to one with thousands.
double count_opacity(std::size_t n, std::size_t most) {
    if (most <= 1) return 0.9;
    return 0.2 + 0.7 * std::log(static_cast<double>(n)) / std::log(static_cast<double>(most));
}

struct Sample {
    double value;
    std::string case_name;
};

// A histogram: the range of the values and the names of the cases in each bar.
struct Bars {
    double low, high;
    double width;  // width of one bar; 1 when every value is the same
    std::vector<std::vector<std::string>> cases;
};

Bars bars_of(const std::vector<Sample>& samples) {
    // The rows hold at most three decimals, so values that differ by less are
    // the same value and belong in one bar.
    auto rounded = [](double v) { return std::round(v * 1000) / 1000; };
    Bars bars{rounded(samples.front().value), rounded(samples.front().value), 1, {}};
    for (const Sample& s : samples) {
        bars.low = std::min(bars.low, rounded(s.value));
        bars.high = std::max(bars.high, rounded(s.value));
    }
    const bool spread = bars.high > bars.low;
    const std::size_t bins =
        spread ? std::clamp<std::size_t>(
                     static_cast<std::size_t>(std::ceil(std::sqrt(samples.size()))), 5, 30)
               : 1;
    if (spread) bars.width = (bars.high - bars.low) / static_cast<double>(bins);
    bars.cases.resize(bins);
    for (const Sample& s : samples) {
        std::size_t b =
            spread ? static_cast<std::size_t>((rounded(s.value) - bars.low) / bars.width) : 0;
        bars.cases[std::min(b, bins - 1)].push_back(s.case_name);
    }
    return bars;
}

// Draws the tolerance on both sides of zero as dashed lines, where they fall
// inside the plot.
std::string tolerance_lines(double tolerance, const Scale& x, const Scale& y) {
    std::string s;
    for (double t : {-tolerance, tolerance}) {
        if (t < x.low || t > x.high) continue;
        s += "<line class=\"tolerance\" x1=\"" + fixed(x(t), 1) + "\" x2=\"" + fixed(x(t), 1) +
             "\" y1=\"" + fixed(y.from, 1) + "\" y2=\"" + fixed(y.to, 1) +
             "\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>";
    }
    return s;
}

// A histogram of the values; each bar lists its cases.
std::string histogram(const std::string& id, const std::string& what,
                      const std::vector<Sample>& samples, const std::string& x_name,
                      std::optional<double> tolerance, std::string_view unit) {
    const Bars bars = bars_of(samples);
    const double low = bars.low, high = bars.high;
    std::size_t tallest = 0;
    for (const auto& names : bars.cases) tallest = std::max(tallest, names.size());
    double x_low = high > low ? low : low - 0.5, x_high = high > low ? high : low + 0.5;
    // A move only makes sense next to zero, so keep 0 on the axis.
    if (tolerance) {
        x_low = std::min(x_low, 0.0);
        x_high = std::max(x_high, 0.0);
    }
    // When all values are equal, draw one narrow bar at that value.
    const double single_width = (x_high - x_low) / 30;
    Scale x{x_low, x_high, kLeft, kWidth - kRight};
    Scale y{0, static_cast<double>(tallest), kHeight - kBottom, kTop};
    std::string s = svg_open(id, what);
    s += axes(x, y, html_escaped(x_name) + (unit.empty() ? "" : " (" + std::string(unit) + ")"),
              std::string(kCases));
    if (tolerance && *tolerance > 0) s += tolerance_lines(*tolerance, x, y);
    const int d = decimals_for(x_high - x_low) + 1;
    for (std::size_t b = 0; b < bars.cases.size(); ++b) {
        const std::vector<std::string>& names = bars.cases[b];
        if (names.empty()) continue;
        const double from =
            high > low ? low + bars.width * static_cast<double>(b) : low - single_width / 2;
        const double to = high > low ? from + bars.width : low + single_width / 2;
        const double top = y(static_cast<double>(names.size()));
        s += "<rect class=\"bar\" data-count=\"" + std::to_string(names.size()) + "\" x=\"" +
             fixed(x(from) + 0.5, 1) + "\" y=\"" + fixed(top, 1) + "\" width=\"" +
             fixed(std::max(1.0, x(to) - x(from) - 1), 1) + "\" height=\"" +
             fixed(y.from - top, 1) + "\" fill=\"#4a7ab0\">";
        s += title(x_name + " " + fixed(from, d) + " to " + fixed(to, d) + ": " +
                   plural(names.size(), "case", "cases") + ": " + names_of(names));
        s += "</rect>";
    }
    return s + "</svg>";
}

struct PairSample {
    double old_value, new_value;
    std::string case_name;
    bool beyond;
};

// Draws a crowded scatter plot as cells shaded by how many cases fall in each.
std::string scatter_density(const std::vector<PairSample>& samples, const Scale& x,
                            const Scale& y) {
    Cells cells;
    for (const PairSample& p : samples)
        ++cells[cell_of(x(p.old_value), y(p.new_value), kCell)].cases;
    std::size_t most = 0;
    for (const auto& [at, c] : cells) most = std::max(most, c.cases);
    std::string s;
    for (const auto& [at, c] : cells) {
        s += cell_rect(at, kCell, "#4a7ab0", count_opacity(c.cases, most),
                       plural(c.cases, "case", "cases"));
    }
    return s;
}

// In a crowded scatter plot only the largest moves beyond the tolerance keep
// an individual mark.
void keep_largest_moves(std::vector<const PairSample*>& marked) {
    std::erase_if(marked, [](const PairSample* p) { return !p->beyond; });
    std::stable_sort(marked.begin(), marked.end(), [](const PairSample* l, const PairSample* r) {
        return std::fabs(l->new_value - l->old_value) > std::fabs(r->new_value - r->old_value);
    });
    if (marked.size() > kMarksAtMost) marked.resize(kMarksAtMost);
}

std::string scatter_marks(const std::vector<const PairSample*>& marked, const std::string& column,
                          const Scale& x, const Scale& y) {
    std::string s;
    // Draw the marks within the tolerance first, so those beyond it end up on top.
    for (bool beyond : {false, true}) {
        for (const PairSample* mark : marked) {
            const PairSample& p = *mark;
            if (p.beyond != beyond) continue;
            s += "<circle class=\"mark" + std::string(beyond ? " beyond" : "") + "\" cx=\"" +
                 fixed(x(p.old_value), 1) + "\" cy=\"" + fixed(y(p.new_value), 1) + "\" r=\"" +
                 (beyond ? "3.5" : "2.5") + "\" fill=\"" + (beyond ? "#d62728" : "#4a7ab0") +
                 "\" fill-opacity=\"" + (beyond ? "0.9" : "0.5") + "\">";
            s += title(p.case_name + ": " + column + " " + fixed(p.old_value, 2) + " -> " +
                       fixed(p.new_value, 2) +
                       (beyond ? " (beyond the tolerance)" : " (within the tolerance)"));
            s += "</circle>";
        }
    }
    return s;
}

// Plots old values against new ones. A value that did not move lies on the
// diagonal; moves beyond the tolerance are drawn in red.
std::string scatter(const std::string& id, const std::string& column,
                    const std::vector<PairSample>& samples) {
    double low = samples.front().old_value, high = low;
    for (const PairSample& p : samples) {
        low = std::min({low, p.old_value, p.new_value});
        high = std::max({high, p.old_value, p.new_value});
    }
    auto [a, b] = padded_range(low, high);
    Scale x{a, b, kLeft, kWidth - kRight};
    Scale y{a, b, kHeight - kBottom, kTop};
    std::string s = svg_open(id, column + ": old against new");
    const std::string_view unit = unit_of(column);
    const std::string in_unit = unit.empty() ? "" : " (" + std::string(unit) + ")";
    s += axes(x, y, html_escaped(column) + " of the baseline" + in_unit,
              html_escaped(column) + " of this run" + in_unit);
    s += "<line class=\"diagonal\" x1=\"" + fixed(x(a), 1) + "\" y1=\"" + fixed(y(a), 1) +
         "\" x2=\"" + fixed(x(b), 1) + "\" y2=\"" + fixed(y(b), 1) + "\" stroke=\"#999\"/>";
    std::vector<const PairSample*> marked;
    for (const PairSample& p : samples) marked.push_back(&p);
    if (samples.size() > kMarksAtMost) {
        s += scatter_density(samples, x, y);
        keep_largest_moves(marked);
    }
    return s + scatter_marks(marked, column, x, y) + "</svg>";
}

// One case on the map, placed at its receiver or its line point.
struct Place {
    Position at;
    std::string case_name;
    bool line;  // true for a line point, false for a receiver
    std::optional<double> value;
    std::string tooltip;
    bool result_changed = false;  // the case's status or error value changed
};

// Transmitters keyed by position, each with the cases that use it.
using Senders = std::map<std::pair<double, double>, std::vector<std::string>>;

// Joins the line points of the line cases into a path, starting at the
// westernmost and always going to the nearest point not yet joined. The
// results record only the points, not the line they belong to; for points
// of a single line this walks along it.
std::string line_of_points(const std::vector<Place>& places, const Scale& x, const Scale& y) {
    std::vector<std::pair<double, double>> points;
    for (const Place& p : places) {
        if (!p.line) continue;
        const std::pair<double, double> at{x(p.at.longitude), y(p.at.latitude)};
        if (std::find(points.begin(), points.end(), at) == points.end()) points.push_back(at);
    }
    if (points.size() < 2) return {};
    std::sort(points.begin(), points.end());
    std::string d = "M" + fixed(points.front().first, 1) + " " + fixed(points.front().second, 1);
    // Beyond a few thousand points the nearest-point search costs more than
    // the page is worth, so the points are simply joined from west to east.
    constexpr std::size_t kSearchedAtMost = 3000;
    std::vector<bool> joined(points.size(), points.size() > kSearchedAtMost);
    joined[0] = true;
    for (std::size_t at = 0, n = 1; n < points.size(); ++n) {
        if (points.size() > kSearchedAtMost) {
            d += "L" + fixed(points[n].first, 1) + " " + fixed(points[n].second, 1);
            continue;
        }
        std::size_t nearest = at;
        double best = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (joined[k]) continue;
            const double dist = std::hypot(points[k].first - points[at].first,
                                           points[k].second - points[at].second);
            if (nearest == at || dist < best) {
                nearest = k;
                best = dist;
            }
        }
        joined[nearest] = true;
        at = nearest;
        d += "L" + fixed(points[at].first, 1) + " " + fixed(points[at].second, 1);
    }
    return "<path class=\"line-of-points\" d=\"" + d +
           "\" fill=\"none\" stroke=\"#444\" stroke-width=\"1.5\">" +
           title("the line through the cases' line points") + "</path>";
}

// The region that holds every case and transmitter, with a small margin,
// fitted into the map above its colour key.
MapFrame case_map_frame(const std::vector<Place>& places, const Senders& senders) {
    double west = 180, east = -180, south = 90, north = -90;
    auto widen = [&](Position p) {
        west = std::min(west, p.longitude);
        east = std::max(east, p.longitude);
        south = std::min(south, p.latitude);
        north = std::max(north, p.latitude);
    };
    for (const Place& p : places) widen(p.at);
    for (const auto& [at, names] : senders) widen({at.first, at.second});
    std::tie(west, east) = padded_range(west, east);
    std::tie(south, north) = padded_range(south, north);
    return map_frame(west, east, south, north, kMapMargin, kMapMargin, kMapWidth - 2 * kMapMargin,
                     kMapHeight - 2 * kMapMargin - 30);
}

// The map's colour scale: field strength from the lowest to the highest
// value, or, when comparing, the move up to the largest in either direction.
struct MapColours {
    bool moves;
    double low = 0, high = 0, largest = 0;

    std::string operator()(const std::optional<double>& value) const {
        if (!value) return std::string("#bbbbbb");
        return moves ? move_colour(*value, largest) : value_colour(*value, low, high);
    }
};

MapColours map_colours(const std::vector<Place>& places, bool moves) {
    MapColours colours{moves};
    bool any = false;
    for (const Place& p : places) {
        if (!p.value) continue;
        colours.low = any ? std::min(colours.low, *p.value) : *p.value;
        colours.high = any ? std::max(colours.high, *p.value) : *p.value;
        colours.largest = std::max(colours.largest, std::fabs(*p.value));
        any = true;
    }
    return colours;
}

// Draws a crowded map as cells, each coloured by the mean value of its cases.
std::string map_density(const std::vector<Place>& places, const MapFrame& frame,
                        const MapColours& colour) {
    Cells cells;
    for (const Place& p : places) {
        Cell& c = cells[cell_of(frame.x(p.at.longitude), frame.y(p.at.latitude), kMapCell)];
        ++c.cases;
        if (p.value) {
            ++c.valued;
            c.sum += *p.value;
        }
    }
    std::string s;
    for (const auto& [at, c] : cells) {
        const std::optional<double> mean =
            c.valued ? std::optional<double>(c.sum / static_cast<double>(c.valued)) : std::nullopt;
        s += cell_rect(at, kMapCell, colour(mean), 0.85,
                       plural(c.cases, "case", "cases") +
                           (mean ? (colour.moves ? ", mean move " : ", mean ") + fixed(*mean, 2)
                                 : std::string(", no value")));
    }
    return s;
}

// In a crowded map, cases whose result changed keep their marks first, then
// those with the largest values.
void keep_notable_places(std::vector<const Place*>& marked) {
    std::erase_if(marked, [](const Place* p) { return !p->result_changed && !p->value; });
    std::stable_sort(marked.begin(), marked.end(), [](const Place* l, const Place* r) {
        if (l->result_changed != r->result_changed) return l->result_changed;
        return std::fabs(l->value.value_or(0)) > std::fabs(r->value.value_or(0));
    });
    if (marked.size() > kMarksAtMost) marked.resize(kMarksAtMost);
}

// Receivers are drawn as circles, line points as squares.
std::string place_marks(const std::vector<const Place*>& marked, const MapFrame& frame,
                        const MapColours& colour) {
    std::string s;
    for (const Place* mark : marked) {
        const Place& p = *mark;
        const double px = frame.x(p.at.longitude), py = frame.y(p.at.latitude);
        if (p.line) {
            s += "<rect class=\"mark line-point\" x=\"" + fixed(px - 3, 1) + "\" y=\"" +
                 fixed(py - 3, 1) + "\" width=\"6\" height=\"6\"";
        } else {
            s += "<circle class=\"mark receiver\" cx=\"" + fixed(px, 1) + "\" cy=\"" +
                 fixed(py, 1) + "\" r=\"3.5\"";
        }
        s += " fill=\"" + colour(p.value) + "\" stroke=\"#555\" stroke-width=\"0.5\">" +
             title(p.tooltip) + (p.line ? "</rect>" : "</circle>");
    }
    return s;
}

std::string transmitter_marks(const Senders& senders, const MapFrame& frame) {
    std::string s;
    for (const auto& [at, names] : senders) {
        const double px = frame.x(at.first), py = frame.y(at.second);
        s += "<path class=\"transmitter\" d=\"M" + fixed(px, 1) + " " + fixed(py - 5, 1) + " L" +
             fixed(px + 4.5, 1) + " " + fixed(py + 3, 1) + " L" + fixed(px - 4.5, 1) + " " +
             fixed(py + 3, 1) + " Z\" fill=\"#222\" fill-opacity=\"0.8\">" +
             title("transmitter at " + fixed(at.first, 4) + " E, " + fixed(at.second, 4) +
                   " N, for " + plural(names.size(), "case", "cases") + ": " + names_of(names)) +
             "</path>";
    }
    return s;
}

// The colour key below the map and the legend of its marks.
std::string map_key(const MapColours& colours, const std::string& legend) {
    const double key_y = kMapHeight - 40, key_x = kMapMargin, key_w = 260;
    std::string s = "<g class=\"key\"><defs><linearGradient id=\"key-gradient\">";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        const std::string c = colours.moves
                                  ? move_colour((t * 2 - 1) * colours.largest, colours.largest)
                                  : value_colour(t, 0, 1);
        s += "<stop offset=\"" + fixed(t, 1) + "\" stop-color=\"" + c + "\"/>";
    }
    s += "</linearGradient></defs>";
    s += "<rect x=\"" + fixed(key_x, 1) + "\" y=\"" + fixed(key_y, 1) + "\" width=\"" +
         fixed(key_w, 1) + "\" height=\"10\" fill=\"url(#key-gradient)\" stroke=\"#888\"/>";
    const std::string key_low = colours.moves ? fixed(-colours.largest, 2) : fixed(colours.low, 2);
    const std::string key_high =
        colours.moves ? "+" + fixed(colours.largest, 2) : fixed(colours.high, 2);
    s += "<text x=\"" + fixed(key_x, 1) + "\" y=\"" + fixed(key_y + 24, 1) + "\">" + key_low +
         "</text>";
    s += "<text x=\"" + fixed(key_x + key_w, 1) + "\" y=\"" + fixed(key_y + 24, 1) +
         "\" text-anchor=\"end\">" + key_high + "</text>";
    s += "<text x=\"" + fixed(key_x + key_w / 2, 1) + "\" y=\"" + fixed(key_y + 24, 1) +
         "\" text-anchor=\"middle\">" + legend + "</text>";
    s += "<text x=\"" + fixed(key_x + key_w + 24, 1) + "\" y=\"" + fixed(key_y + 9, 1) + "\">" +
         "circle: receiver, square: line point, triangle: transmitter, grey: no value</text>";
    return s + "</g>";
}

// Draws the cases at their coordinates and the transmitters as triangles.
// Longitude is scaled by the cosine of the middle latitude so that distances
// look the same east-west as north-south.
std::string case_map(const std::vector<Place>& places, const Senders& senders,
                     const std::string& legend, bool moves) {
    const MapFrame frame = case_map_frame(places, senders);
    const MapColours colours = map_colours(places, moves);
    std::string s = svg_open("map", "Map of the cases", kMapWidth, kMapHeight);
    s += base_layer(frame, "map-ground");
    s += axes(frame.x, frame.y, "longitude (degrees east)", "latitude (degrees north)");
    s += line_of_points(places, frame.x, frame.y);
    std::vector<const Place*> marked;
    for (const Place& p : places) marked.push_back(&p);
    if (places.size() > kMarksAtMost) {
        s += map_density(places, frame, colours);
        keep_notable_places(marked);
    }
    s += place_marks(marked, frame, colours);
    s += transmitter_marks(senders, frame);
    return s + map_key(colours, legend) + "</svg>";
}

bool is_number_kind(DifferenceKind kind) {
    return kind == DifferenceKind::number_moved || kind == DifferenceKind::became_nan ||
           kind == DifferenceKind::became_infinite || kind == DifferenceKind::became_finite;
}

std::string summary_row(const std::string& heading, const std::string& text) {
    return "<tr><th>" + heading + "</th><td>" + text + "</td></tr>";
}

std::string row_of(std::initializer_list<std::string> cells, const char* tag = "td") {
    std::string s = "<tr>";
    for (const std::string& c : cells) {
        s += std::string("<") + tag + ">" + c + "</" + tag + ">";
    }
    return s + "</tr>";
}

std::string versions_of(const std::vector<ResultRow>& rows) {
    std::map<std::string, std::size_t> seen;
    for (const ResultRow& r : rows) {
        if (r.ran() && !r[Column::VERSION_NO].empty()) ++seen[r[Column::VERSION_NO]];
    }
    if (seen.empty()) return "none (no case ran)";
    std::string out;
    for (const auto& [v, n] : seen) {
        out +=
            (out.empty() ? "" : ", ") + html_escaped(v) + " (" + plural(n, "case", "cases") + ")";
    }
    return out;
}

std::string run_counts(const std::vector<ResultRow>& rows) {
    std::size_t ok = 0, failed = 0, stopped = 0;
    for (const ResultRow& r : rows) {
        ok += r.ran();
        failed += r.failed();
        stopped += r.stopped();
    }
    std::string s = std::to_string(rows.size()) + " (" + std::to_string(ok) + " ran, " +
                    std::to_string(failed) + " failed";
    if (stopped) s += ", " + std::to_string(stopped) + " stopped";
    return s + ")";
}

// Clicking a column heading sorts the table by that column (numbers
// numerically); a second click reverses the order. Without scripts the tables
// simply keep the order the page gives them.
constexpr const char* kSortScript = R"(<script>
document.querySelectorAll("table.sortable").forEach(function (table) {
  var head = table.rows[0];
  Array.prototype.forEach.call(head.cells, function (cell, column) {
    var rising = true;
    cell.classList.add("sorts");
    cell.title = "Sort by this column";
    cell.addEventListener("click", function () {
      var rows = Array.prototype.slice.call(table.rows, 1);
      var key = function (row) {
        var text = row.cells[column] ? row.cells[column].textContent.trim() : "";
        return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text) ? parseFloat(text) : text;
      };
      rows.sort(function (a, b) {
        var x = key(a), y = key(b), order;
        if (typeof x === "number" && typeof y === "number") order = x - y;
        else if (typeof x === "number") order = -1;
        else if (typeof y === "number") order = 1;
        else order = x.localeCompare(y);
        return rising ? order : -order;
      });
      rising = !rising;
      rows.forEach(function (row) { row.parentNode.appendChild(row); });
    });
  });
});
</script>)";

constexpr const char* kStyle = R"(<style>
body { font: 14px/1.4 sans-serif; margin: 1.5em auto; max-width: 1000px; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
td, th { border: 1px solid #ccc; padding: 2px 6px; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.summary th { background: #f3f3f3; }
.plots { display: flex; flex-wrap: wrap; gap: 12px; }
svg.plot { max-width: 100%; height: auto; font: 11px sans-serif; background: #fff; }
svg.plot .axis-name { font-size: 12px; }
section { break-inside: avoid; page-break-inside: avoid; }
th.sorts { cursor: pointer; }
h3 { font-size: 1em; margin: 1em 0 0.3em; }
.profile svg { display: block; }
p.series span { margin-right: 1em; }
@media print { body { margin: 0; max-width: none; } a { color: inherit; } }
</style>)";

// The two runs as the page shows them, with the values that several sections
// need worked out once.
struct PageRuns {
    std::vector<ResultRow> current, baseline;
    std::vector<Difference> differences;
    bool compared = false;
    std::vector<RowPair> pairs;
    // For each case of this run: its row in the baseline, and the link to its
    // case file (empty if there is none).
    std::vector<std::optional<std::size_t>> baseline_of;
    std::vector<std::string> links;
    // Cases of this run whose status or error value changed. Their numbers
    // mean a different kind of result, so they are listed with that change
    // rather than plotted among the moves, where a drop to 0 would dwarf
    // every other move.
    std::set<std::size_t> changed_result;
};

// Converts every value to the character set the batch writes its files in;
// a baseline's values are still exactly as they were read from its file.
std::vector<ResultRow> written(std::vector<ResultRow> rows) {
    for (ResultRow& r : rows) {
        for (std::string& v : r.values) v = output_text(v);
    }
    return rows;
}

PageRuns page_runs(const ReportSubject& subject) {
    PageRuns runs;
    runs.current = written(subject.current);
    runs.compared = subject.baseline.has_value();
    runs.baseline = written(subject.baseline.value_or(std::vector<ResultRow>{}));
    runs.differences = subject.differences;
    for (Difference& d : runs.differences) {
        for (std::string* t : {&d.case_name, &d.relative, &d.mode, &d.old_value, &d.new_value}) {
            *t = output_text(*t);
        }
    }
    if (runs.compared) runs.pairs = pair_rows(runs.baseline, runs.current);
    runs.baseline_of.resize(runs.current.size());
    for (const RowPair& p : runs.pairs) {
        if (p.current) runs.baseline_of[*p.current] = p.baseline;
    }
    runs.links.resize(runs.current.size());
    for (std::size_t i = 0; i < runs.current.size() && i < subject.case_files.size(); ++i) {
        if (!subject.case_files[i].empty()) {
            runs.links[i] = case_link(subject.case_files[i], subject.page_directory);
        }
    }
    for (const Difference& d : runs.differences) {
        if ((d.kind == DifferenceKind::status_changed || d.kind == DifferenceKind::error_changed) &&
            d.run_index) {
            runs.changed_result.insert(*d.run_index);
        }
    }
    return runs;
}

std::string page_head(bool compared) {
    const bool utf8 = output_text("\xB5") != "\xB5";
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"" +
                       std::string(utf8 ? "utf-8" : "windows-1252") + "\">";
    page += "<title>" +
            std::string(compared ? "Comparison of two library builds" : "Results of a batch") +
            "</title>" + kStyle + "</head><body>";
    page += std::string("<h1>") +
            (compared ? "Comparison of two library builds" : "Results of a batch run") + "</h1>";
    return page;
}

// The summary rows that appear only when comparing.
std::string comparison_summary(const ReportSubject& subject, const PageRuns& runs) {
    std::size_t failed_in_one = 0, this_only = 0, baseline_only = 0;
    std::map<DifferenceKind, std::size_t> by_kind;
    for (const Difference& d : runs.differences) {
        ++by_kind[d.kind];
        if (d.kind == DifferenceKind::only_in_one_run) ++(d.run_index ? this_only : baseline_only);
        if (d.kind == DifferenceKind::status_changed && d.run_index && d.baseline_index &&
            runs.current[*d.run_index].ran() != runs.baseline[*d.baseline_index].ran()) {
            ++failed_in_one;
        }
    }
    std::string s = summary_row("Cases of the baseline", run_counts(runs.baseline) + ", from " +
                                                             html_escaped(subject.baseline_file));
    // A results file does not name its library; its version numbers are the
    // only clue to the build.
    s += summary_row("Library of the baseline",
                     "not named in its results file; VERSION_NO " + versions_of(runs.baseline));
    s += summary_row("Differing cases", std::to_string(differing_cases(runs.differences)) + " of " +
                                            std::to_string(runs.current.size()));
    s += summary_row("Failed in one run only", std::to_string(failed_in_one));
    s +=
        summary_row("In one run only", std::to_string(this_only) + " in this run only, " +
                                           std::to_string(baseline_only) + " in the baseline only");
    std::string kinds;
    for (const auto& [kind, n] : by_kind) {
        kinds +=
            (kinds.empty() ? "" : ", ") + std::string(kind_text(kind)) + " " + std::to_string(n);
    }
    s += summary_row("Differences",
                     std::to_string(runs.differences.size()) + (kinds.empty() ? "" : ": " + kinds));
    return s + summary_row("Tolerances", html_escaped(subject.tolerances.text()));
}

std::string summary_section(const ReportSubject& subject, const PageRuns& runs) {
    std::string s = "<section><h2>Summary</h2><table class=\"summary\">";
    s += summary_row("Cases of this run", run_counts(runs.current));
    s += summary_row("Library of this run",
                     html_escaped(subject.library) + "; VERSION_NO " + versions_of(runs.current));
    if (runs.compared) s += comparison_summary(subject, runs);
    s += summary_row("Made", html_escaped(subject.when));
    return s + "</table></section>";
}

// Plots of the cases made from a template, drawn against the values varied.
std::string made_part(const ReportSubject& subject, const PageRuns& runs) {
    MadeSubject made{runs.current, {}, runs.compared, subject.made, runs.links};
    for (const std::optional<std::size_t>& was : runs.baseline_of) {
        made.baseline_of.push_back(was ? &runs.baseline[*was] : nullptr);
    }
    return made_sections(made);
}

// The numeric columns with moves beyond their tolerance, and for each case of
// this run, which of its columns moved that far.
struct MovedColumns {
    std::set<std::string> columns;
    std::set<std::pair<std::size_t, std::string>> of_case;
};

MovedColumns moved_columns(const PageRuns& runs) {
    MovedColumns moved;
    for (const Difference& d : runs.differences) {
        if (!is_number_kind(d.kind) || (d.run_index && runs.changed_result.count(*d.run_index))) {
            continue;
        }
        moved.columns.insert(d.column);
        if (d.run_index) moved.of_case.insert({*d.run_index, d.column});
    }
    return moved;
}

// A column's values for the cases that have one in both runs, as old/new
// pairs and as moves.
struct ColumnMoves {
    std::vector<PairSample> points;
    std::vector<Sample> moves;
};

ColumnMoves column_moves(const ColumnDefinition& def, const PageRuns& runs,
                         const MovedColumns& moved) {
    const std::string column(def.name);
    ColumnMoves out;
    for (const RowPair& p : runs.pairs) {
        if (!p.baseline || !p.current) continue;
        const ResultRow& was = runs.baseline[*p.baseline];
        const ResultRow& is = runs.current[*p.current];
        if (!was.ran() || !is.ran() || runs.changed_result.count(*p.current)) continue;
        auto x = finite(was[def.column]), y = finite(is[def.column]);
        if (!x || !y) continue;
        out.points.push_back(
            {*x, *y, is[Column::CASE], moved.of_case.count({*p.current, column}) > 0});
        out.moves.push_back({*y - *x, is[Column::CASE]});
    }
    return out;
}

// The section of a column that moved: old against new, and a histogram of its
// moves with the tolerance.
std::string moves_section(const ColumnDefinition& def, const Tolerances& tolerances,
                          const PageRuns& runs, const MovedColumns& moved) {
    const std::string column(def.name);
    const ColumnMoves found = column_moves(def, runs, moved);
    std::size_t marked = 0;
    for (const PairSample& p : found.points) marked += p.beyond;
    std::string s = "<section><h2>" + html_escaped(column) + "</h2><p>" +
                    plural(found.points.size(), "case", "cases") + " with a number in both runs, " +
                    std::to_string(marked) + " of them beyond the tolerance of " +
                    fixed(tolerances.of(column), 3) + " (red)";
    const std::size_t others =
        std::count_if(runs.differences.begin(), runs.differences.end(), [&](const Difference& d) {
            return d.column == column && d.kind != DifferenceKind::number_moved &&
                   is_number_kind(d.kind);
        });
    if (others)
        s += "; " + plural(others, "case", "cases") +
             " became or ceased to be NaN or infinite (listed below)";
    s += ".</p><div class=\"plots\">";
    if (!found.points.empty()) {
        s += scatter("scatter-" + column, column, found.points);
        s += histogram("moves-" + column, column + ": moves", found.moves,
                       column + " moved by (new - old)", tolerances.of(column),
                       move_unit_of(column));
    }
    return s + "</div></section>";
}

// The distribution of a column's values in one run; empty if no case has a
// value in it.
std::string values_section(const ColumnDefinition& def, const PageRuns& runs) {
    const std::string column(def.name);
    std::vector<Sample> values;
    for (const ResultRow& r : runs.current) {
        if (!r.ran()) continue;
        if (auto v = finite(r[def.column])) values.push_back({*v, r[Column::CASE]});
    }
    if (values.empty()) return {};
    return "<section><h2>" + html_escaped(column) + "</h2><p>" +
           plural(values.size(), "case", "cases") + " with a number.</p>" +
           "<div class=\"plots\">" +
           histogram("values-" + column, column + ": distribution", values, column, std::nullopt,
                     unit_of(column)) +
           "</div></section>";
}

std::string column_sections(const ReportSubject& subject, const PageRuns& runs) {
    const MovedColumns moved = moved_columns(runs);
    std::string s;
    for (const ColumnDefinition& def : column_definitions()) {
        if (!def.number) continue;
        if (!runs.compared) {
            s += values_section(def, runs);
        } else if (moved.columns.count(std::string(def.name))) {
            s += moves_section(def, subject.tolerances, runs, moved);
        }
    }
    return s;
}

// Places a case that ran on the map, coloured by its field strength, or by
// its move when it has a value in both runs.
Place place_of(const PageRuns& runs, std::size_t i, Position at, bool line) {
    const ResultRow& r = runs.current[i];
    Place place{at, r[Column::CASE], line, std::nullopt, {}};
    const Column fs = field_strength_column(r);
    const std::string fs_name(column_definitions()[static_cast<std::size_t>(fs)].name);
    std::string tooltip =
        r[Column::CASE] + " (mode " + r[Column::CMODE] + "): " + fs_name + " " + r[fs];
    if (!runs.compared) {
        place.value = finite(r[fs]);
    } else {
        const ResultRow* was = runs.baseline_of[i] ? &runs.baseline[*runs.baseline_of[i]] : nullptr;
        if (runs.changed_result.count(i)) {
            place.result_changed = true;
            tooltip += ", error value " + (was ? (*was)[Column::ERR_VALUE] : "") + " -> " +
                       r[Column::ERR_VALUE];
        } else if (was && was->ran()) {
            auto x = finite((*was)[fs]), y = finite(r[fs]);
            if (x && y) place.value = *y - *x;
            tooltip += ", was " + (*was)[fs];
            if (place.value) tooltip += ", moved by " + fixed(*place.value, 2);
        } else {
            tooltip += was ? ", no results in the baseline" : ", not in the baseline";
        }
    }
    place.tooltip = std::move(tooltip);
    return place;
}

std::string map_section(const PageRuns& runs) {
    std::vector<Place> places;
    Senders senders;
    for (std::size_t i = 0; i < runs.current.size(); ++i) {
        const ResultRow& r = runs.current[i];
        if (!r.ran()) continue;
        const bool line = !r[Column::LINE_POINT].empty() && r[Column::RX_CALC].empty();
        std::optional<Position> at = position_of(line ? r[Column::LINE_POINT] : r[Column::RX_CALC]);
        if (!at) continue;
        if (auto tx = position_of(r[Column::TX_CALC])) {
            senders[{tx->longitude, tx->latitude}].push_back(r[Column::CASE]);
        }
        places.push_back(place_of(runs, i, *at, line));
    }
    std::string s = "<section><h2>Map of the cases</h2>";
    if (places.empty()) return s + "<p>No case that ran has co-ordinates.</p></section>";
    s += "<p>" + plural(places.size(), "case", "cases") + " at " +
         (runs.compared ? "their receiver or line point, coloured by the move of the field "
                          "strength (FS, or FS_LINE for a line case)"
                        : "their receiver or line point, coloured by the field strength (FS, "
                          "or FS_LINE for a line case)") +
         "; " + plural(senders.size(), "transmitter", "transmitters") + ".</p>";
    s += case_map(places, senders,
                  runs.compared ? "field strength moved by (dB)" : "field strength (dB&#181;V/m)",
                  runs.compared);
    return s + "</section>";
}

// The case of a difference as a table cell, linking to its file when the
// case belongs to this run.
std::string case_of(const Difference& d, const PageRuns& runs) {
    return case_cell(d.case_name, d.run_index && *d.run_index < runs.links.size()
                                      ? runs.links[*d.run_index]
                                      : std::string());
}

std::string largest_moves_section(const PageRuns& runs) {
    std::vector<const Difference*> moved;
    for (const Difference& d : runs.differences) {
        if (d.kind == DifferenceKind::number_moved && d.moved_by && d.run_index &&
            !runs.changed_result.count(*d.run_index)) {
            moved.push_back(&d);
        }
    }
    std::stable_sort(moved.begin(), moved.end(), [](const Difference* a, const Difference* b) {
        return std::fabs(*a->moved_by) > std::fabs(*b->moved_by);
    });
    constexpr std::size_t kLargest = 25;
    std::string s = "<section><h2>Largest moves</h2>";
    if (moved.empty()) return s + "<p>No number moved beyond its tolerance.</p></section>";
    s += "<p>The " + std::to_string(std::min(kLargest, moved.size())) + " largest of the " +
         std::to_string(moved.size()) +
         " moves beyond the tolerance (cases whose status or error value changed left "
         "out).</p><table class=\"sortable moves\">";
    s += row_of({"Case file", "Mode", "Column (unit)", "Old", "New", "Moved by"}, "th");
    for (std::size_t i = 0; i < moved.size() && i < kLargest; ++i) {
        const Difference& d = *moved[i];
        s += row_of({case_of(d, runs), html_escaped(d.mode), with_unit(d.column),
                     html_escaped(d.old_value), html_escaped(d.new_value), move_text(*d.moved_by)});
    }
    return s + "</table></section>";
}

// The differences of one kind as a table of at most kRowsAtMost rows.
std::string difference_table(const PageRuns& runs, const std::string& heading,
                             const std::string& table_class, bool (*wanted)(const Difference&)) {
    std::string s = "<section><h2>" + heading + "</h2>";
    std::size_t n = 0;
    std::string rows;
    for (const Difference& d : runs.differences) {
        if (!wanted(d)) continue;
        if (++n > kRowsAtMost) continue;
        rows += row_of({case_of(d, runs), html_escaped(d.mode),
                        html_escaped(std::string(kind_text(d.kind))), with_unit(d.column),
                        html_escaped(d.old_value), html_escaped(d.new_value)});
    }
    if (n == 0) return s + "<p>None.</p></section>";
    if (n > kRowsAtMost) {
        s += "<p>The first " + std::to_string(kRowsAtMost) + " of " + std::to_string(n) +
             "; the differences file (--differences) lists every one.</p>";
    }
    return s + "<table class=\"sortable " + table_class + "\">" +
           row_of({"Case file", "Mode", "Kind", "Column (unit)", "Old", "New"}, "th") + rows +
           "</table></section>";
}

std::string difference_tables(const PageRuns& runs) {
    std::string s = difference_table(runs, "Status or error changed", "status-changes",
                                     [](const Difference& d) {
                                         return d.kind == DifferenceKind::status_changed ||
                                                d.kind == DifferenceKind::error_changed;
                                     });
    s += difference_table(runs, "Numbers that became or ceased to be NaN or infinite",
                          "nan-changes", [](const Difference& d) {
                              return is_number_kind(d.kind) &&
                                     d.kind != DifferenceKind::number_moved;
                          });
    s += difference_table(
        runs, "Flags and other values that changed", "other-changes", [](const Difference& d) {
            return d.kind == DifferenceKind::flag_appeared || d.kind == DifferenceKind::flag_went ||
                   d.kind == DifferenceKind::value_changed;
        });
    return s + difference_table(runs, "Cases in one run only", "one-run", [](const Difference& d) {
               return d.kind == DifferenceKind::only_in_one_run;
           });
}

std::string failed_cases_section(const PageRuns& runs) {
    std::string s = "<section><h2>Failed cases</h2>";
    std::string rows;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < runs.current.size(); ++i) {
        const ResultRow& r = runs.current[i];
        if (!r.ran() && ++failed <= kRowsAtMost) {
            rows += row_of({case_cell(r[Column::CASE], runs.links[i]),
                            html_escaped(r[Column::STATUS]), html_escaped(r[Column::REASON])});
        }
    }
    if (failed > kRowsAtMost) {
        s += "<p>The first " + std::to_string(kRowsAtMost) + " of " + std::to_string(failed) +
             "; the results file lists every one.</p>";
    }
    s += rows.empty() ? "<p>None.</p>"
                      : "<table class=\"sortable changes\">" +
                            row_of({"Case file", "Status", "Reason"}, "th") + rows + "</table>";
    return s + "</section>";
}

}  // namespace

std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::optional<Position> position_of(std::string_view text) {
    std::string t;
    for (char ch : text) {
        if (ch != ' ') t += ch;
    }
    // The longitude as DDDHMMSS followed by the latitude as DDHMMSS, where H
    // is the hemisphere letter.
    if (t.size() != 15) return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        auto [end, ec] = std::from_chars(t.data() + at, t.data() + at + n, v);
        if (ec != std::errc{} || end != t.data() + at + n) return std::nullopt;
        return v;
    };
    auto lon_d = digits(0, 3), lon_m = digits(4, 2), lon_s = digits(6, 2);
    auto lat_d = digits(8, 2), lat_m = digits(11, 2), lat_s = digits(13, 2);
    const char ew = t[3], ns = t[10];
    if (!lon_d || !lon_m || !lon_s || !lat_d || !lat_m || !lat_s) return std::nullopt;
    if ((ew != 'E' && ew != 'W') || (ns != 'N' && ns != 'S')) return std::nullopt;
    Position p;
    p.longitude = (*lon_d + *lon_m / 60.0 + *lon_s / 3600.0) * (ew == 'W' ? -1 : 1);
    p.latitude = (*lat_d + *lat_m / 60.0 + *lat_s / 3600.0) * (ns == 'S' ? -1 : 1);
    if (std::fabs(p.longitude) > 180 || std::fabs(p.latitude) > 90) return std::nullopt;
    return p;
}

std::string report_page(const ReportSubject& subject) {
    const PageRuns runs = page_runs(subject);
    std::string page = page_head(runs.compared);
    page += summary_section(subject, runs);
    page += made_part(subject, runs);
    page += column_sections(subject, runs);
    page += map_section(runs);
    if (runs.compared) {
        page += largest_moves_section(runs);
        page += difference_tables(runs);
    } else {
        page += failed_cases_section(runs);
    }
    return page + kSortScript + "</body></html>\n";
}

}  // namespace fsf::batch
