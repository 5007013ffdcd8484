#include "report_made.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "base_layer.h"
#include "report_page.h"
#include "report_parts.h"

namespace fsf::batch {

using namespace report;

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

std::optional<double> number(const std::string& text) { return manifest_number(text); }

// The name of a varied column on an axis or a column head, with its unit
// where the column says it; a box is named as given.
std::string varied_name(const std::string& column) {
    if (column == kAlong) return "distance along the bearing (km)";
    if (column == kGridLongitude) return "grid longitude (degrees east)";
    if (column == kGridLatitude) return "grid latitude (degrees north)";
    return html_escaped(column);
}

// One colour per series (the values of the other varied columns), told
// apart on paper as well.
constexpr const char* kSeriesColours[] = {"#1f5fa8", "#d95f02", "#1b9e77", "#7570b3",
                                          "#e7298a", "#66a61e", "#a6761d", "#555555"};
std::string series_colour(std::size_t series) {
    return kSeriesColours[series % (sizeof kSeriesColours / sizeof *kSeriesColours)];
}

struct Point {
    double x, y;
    std::size_t series;
    std::string tooltip;
};

// One run's points of a profile: a line per series through them in the
// order of the varied value, and a mark for each.
struct Run {
    std::string mark_class;  // "this-run", "baseline" or "move"
    bool dashed;
    std::vector<Point> points;
};

std::string line_plot(const std::string& id, const std::string& label, const std::string& x_name,
                      const std::string& y_name, const std::vector<Run>& runs, bool zero_line) {
    constexpr int width = 900, height = 300;
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
    bool any = false;
    for (const Run& run : runs) {
        for (const Point& p : run.points) {
            x_low = any ? std::min(x_low, p.x) : p.x;
            x_high = any ? std::max(x_high, p.x) : p.x;
            y_low = any ? std::min(y_low, p.y) : p.y;
            y_high = any ? std::max(y_high, p.y) : p.y;
            any = true;
        }
    }
    if (zero_line) {
        y_low = std::min(y_low, 0.0);
        y_high = std::max(y_high, 0.0);
    }
    auto [xa, xb] = padded_range(x_low, x_high);
    auto [ya, yb] = padded_range(y_low, y_high);
    Scale x{xa, xb, kLeft, width - kRight};
    Scale y{ya, yb, height - kBottom, kTop};
    std::string s = svg_open(id, label, width, height);
    s += axes(x, y, x_name, y_name);
    if (zero_line) {
        s += "<line class=\"zero\" x1=\"" + fixed(x.from, 1) + "\" x2=\"" + fixed(x.to, 1) +
             "\" y1=\"" + fixed(y(0), 1) + "\" y2=\"" + fixed(y(0), 1) + "\" stroke=\"#999\"/>";
    }
    for (const Run& run : runs) {
        std::map<std::size_t, std::vector<const Point*>> by_series;
        for (const Point& p : run.points) by_series[p.series].push_back(&p);
        for (auto& [series, points] : by_series) {
            std::stable_sort(points.begin(), points.end(),
                             [](const Point* a, const Point* b) { return a->x < b->x; });
            std::string d;
            for (const Point* p : points) {
                d += (d.empty() ? "M" : "L") + fixed(x(p->x), 1) + " " + fixed(y(p->y), 1);
            }
            s += "<path class=\"line " + run.mark_class + "\" d=\"" + d +
                 "\" fill=\"none\" stroke=\"" + series_colour(series) + "\" stroke-width=\"1.6\"" +
                 (run.dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
        }
        // A sweep of thousands is its line; marks would only hide it.
        if (run.points.size() > kMarksAtMost) continue;
        for (const Point& p : run.points) {
            s += "<circle class=\"point " + run.mark_class + "\" cx=\"" + fixed(x(p.x), 1) +
                 "\" cy=\"" + fixed(y(p.y), 1) + "\" r=\"2.5\" fill=\"" +
                 (run.dashed ? std::string("#fff") : series_colour(p.series)) + "\" stroke=\"" +
                 series_colour(p.series) + "\">" + title(p.tooltip) + "</circle>";
        }
    }
    return s + "</svg>";
}

// The colour key of a raster, below it.
// The ends say "at most" and "at least" where values beyond them take
// their colour.
std::string colour_key(const std::string& id, double key_x, double key_y, bool moves, double low,
                       double high, bool beyond_low, bool beyond_high, const std::string& legend) {
    constexpr double key_w = 260;
    std::string s = "<g class=\"key\"><defs><linearGradient id=\"" + id + "\">";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        const std::string c = moves ? move_colour(t * 2 - 1, 1) : value_colour(t, 0, 1);
        s += "<stop offset=\"" + fixed(t, 1) + "\" stop-color=\"" + c + "\"/>";
    }
    s += "</linearGradient></defs>";
    s += "<rect x=\"" + fixed(key_x, 1) + "\" y=\"" + fixed(key_y, 1) + "\" width=\"" +
         fixed(key_w, 1) + "\" height=\"10\" fill=\"url(#" + id + ")\" stroke=\"#888\"/>";
    s += "<text x=\"" + fixed(key_x, 1) + "\" y=\"" + fixed(key_y + 24, 1) + "\">" +
         (beyond_low ? "&#8804; " : "") + (moves && low > 0 ? "+" : "") + fixed(low, 2) + "</text>";
    s += "<text x=\"" + fixed(key_x + key_w, 1) + "\" y=\"" + fixed(key_y + 24, 1) +
         "\" text-anchor=\"end\">" + (beyond_high ? "&#8805; " : "") +
         (moves && high > 0 ? "+" : "") + fixed(high, 2) + "</text>";
    s += "<text x=\"" + fixed(key_x + key_w + 16, 1) + "\" y=\"" + fixed(key_y + 9, 1) + "\">" +
         legend + "</text>";
    return s + "</g>";
}

struct Cell {
    double longitude, latitude, value;
    std::string tooltip;
};

struct GridFrame {
    double west, east, south, north, step_lon, step_lat;
};

// The smallest step between the distinct values: a grid's spacing.
double smallest_step(std::vector<double> values, double otherwise) {
    std::sort(values.begin(), values.end());
    double step = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-9 && (step == 0 || d < step)) step = d;
    }
    return step > 0 ? step : otherwise;
}

// A raster map: a cell per case at its grid point, the coastlines and
// borders over it, the transmitters on top.
std::string raster(const std::string& id, const std::string& label, const GridFrame& g,
                   const std::vector<Cell>& cells,
                   const std::set<std::pair<double, double>>& senders, bool moves,
                   const std::string& legend) {
    constexpr int width = 900, height = 620, margin = 50;
    const MapFrame frame = map_frame(g.west, g.east, g.south, g.north, margin + 10, margin - 30,
                                     width - 2 * margin - 10, height - 2 * margin);
    // The colours span all but the outer 2 % of the values at either end: a
    // receiver on the transmitter's own site gives a field strength far
    // above the rest and would leave every other cell one colour.
    double low = 0, high = 0, largest = 0;
    bool clipped_low = false, clipped_high = false;
    if (!cells.empty()) {
        std::vector<double> sorted, sizes;
        for (const Cell& c : cells) {
            sorted.push_back(c.value);
            sizes.push_back(std::fabs(c.value));
        }
        std::sort(sorted.begin(), sorted.end());
        std::sort(sizes.begin(), sizes.end());
        const auto at = [](const std::vector<double>& v, double share) {
            return v[static_cast<std::size_t>(
                std::floor(share * static_cast<double>(v.size() - 1)))];
        };
        low = at(sorted, 0.02);
        high = at(sorted, 0.98);
        largest = at(sizes, 0.98);
        clipped_low = moves ? sizes.back() > largest : sorted.front() < low;
        clipped_high = moves ? sizes.back() > largest : sorted.back() > high;
    }
    std::string s = svg_open(id, label, width, height);
    for (const Cell& c : cells) {
        const double x0 = frame.x(c.longitude - g.step_lon / 2),
                     x1 = frame.x(c.longitude + g.step_lon / 2);
        const double y0 = frame.y(c.latitude + g.step_lat / 2),
                     y1 = frame.y(c.latitude - g.step_lat / 2);
        const std::string fill =
            moves ? move_colour(c.value, largest) : value_colour(c.value, low, high);
        // A hair wider than the cell, so that no seam of the background
        // shows between neighbours.
        s += "<rect class=\"cell\" x=\"" + fixed(x0, 2) + "\" y=\"" + fixed(y0, 2) + "\" width=\"" +
             fixed(x1 - x0 + 0.3, 2) + "\" height=\"" + fixed(y1 - y0 + 0.3, 2) + "\" fill=\"" +
             fill + "\">" + title(c.tooltip) + "</rect>";
    }
    s += base_layer(frame, id + "-ground");
    s += axes(frame.x, frame.y, "longitude (degrees east)", "latitude (degrees north)");
    for (const auto& [lon, lat] : senders) {
        if (lon < g.west || lon > g.east || lat < g.south || lat > g.north) continue;
        const double px = frame.x(lon), py = frame.y(lat);
        s += "<path class=\"transmitter\" d=\"M" + fixed(px, 1) + " " + fixed(py - 6, 1) + " L" +
             fixed(px + 5, 1) + " " + fixed(py + 3.5, 1) + " L" + fixed(px - 5, 1) + " " +
             fixed(py + 3.5, 1) + " Z\" fill=\"#fff\" stroke=\"#000\">" +
             title("transmitter at " + fixed(lon, 4) + " E, " + fixed(lat, 4) + " N") + "</path>";
    }
    s += colour_key(id + "-key", margin, height - 40, moves, moves ? -largest : low,
                    moves ? largest : high, clipped_low, clipped_high, legend);
    return s + "</svg>";
}

}  // namespace

std::string case_cell(const std::string& name, const std::string& link) {
    if (link.empty()) return html_escaped(name);
    return "<a href=\"" + html_escaped(link) + "\">" + html_escaped(name) + "</a>";
}

std::string made_sections(const MadeSubject& subject) {
    const MadeCases& made = subject.made;
    std::string page;
    if (!made.problems.empty()) {
        page += "<section><h2>Manifests of made cases</h2><p>Not read:</p><ul>";
        for (const std::string& p : made.problems) page += "<li>" + html_escaped(p) + "</li>";
        page += "</ul></section>";
    }
    std::vector<std::size_t> cases;
    for (std::size_t i = 0; i < subject.current.size() && i < made.of_case.size(); ++i) {
        if (made.of_case[i]) cases.push_back(i);
    }
    if (cases.empty()) return page;
    auto has = [&](std::string_view column) {
        return std::find(made.varied.begin(), made.varied.end(), column) != made.varied.end();
    };
    const bool grid = has(kGridLongitude) && has(kGridLatitude);
    // What a profile runs along: the distance of a sweep, else the first
    // varied box whose values are numbers.
    std::string along;
    if (has(kAlong)) {
        along = std::string(kAlong);
    } else if (!grid) {
        for (const std::string& column : made.varied) {
            const bool numbers = std::all_of(cases.begin(), cases.end(), [&](std::size_t i) {
                return number(made.of_case[i]->value(column)).has_value();
            });
            if (numbers) {
                along = column;
                break;
            }
        }
    }
    // The other varied columns tell the series apart: a line, or a raster,
    // for each of their combinations.
    std::vector<std::string> series_names;
    std::vector<std::size_t> series_of(subject.current.size());
    {
        std::map<std::string, std::size_t> known;
        for (std::size_t i : cases) {
            std::string key;
            for (const auto& [column, value] : made.of_case[i]->varied) {
                if (column == along ||
                    (grid && (column == kGridLongitude || column == kGridLatitude))) {
                    continue;
                }
                key += (key.empty() ? "" : ", ") + column + " " + value;
            }
            auto [at, added] = known.emplace(key, series_names.size());
            if (added) series_names.push_back(key);
            series_of[i] = at->second;
        }
    }
    auto legend_of_series = [&]() {
        std::string s;
        if (series_names.size() > 1) {
            s += "<p class=\"series\">";
            for (std::size_t k = 0; k < series_names.size(); ++k) {
                s += "<span style=\"color:" + series_colour(k) + "\">&#9632; " +
                     html_escaped(series_names[k]) + "</span> ";
            }
            s += "</p>";
        }
        return s;
    };
    if (!along.empty()) {
        // A section a column, each kept whole on a printed page.
        std::string intro =
            "<p>" + plural(cases.size(), "made case", "made cases") + "; " +
            (subject.compared ? "this run solid, the baseline dashed, the moves (this run less "
                                "the baseline) beneath."
                              : "each result column against " + varied_name(along) + ".") +
            "</p>" + legend_of_series();
        for (const ColumnDefinition& def : column_definitions()) {
            if (!def.number) continue;
            const std::string column(def.name);
            Run now{"this-run", false, {}}, before{"baseline", true, {}}, moves{"move", false, {}};
            for (std::size_t i : cases) {
                const std::optional<double> at = number(made.of_case[i]->value(along));
                if (!at) continue;
                const ResultRow& r = subject.current[i];
                const ResultRow* was = subject.baseline_of[i];
                const std::string& name = r[Column::CASE];
                // Not-a-number stands for no value: the compiler cannot see
                // through optionals chosen by a condition.
                const double y = r.ran() ? finite(r[def.column]).value_or(kNoValue) : kNoValue;
                const double y_was =
                    was && was->ran() ? finite((*was)[def.column]).value_or(kNoValue) : kNoValue;
                const std::string where = name + ": " + made.of_case[i]->value(along) + ", ";
                const bool is = !std::isnan(y), was_one = !std::isnan(y_was);
                if (is)
                    now.points.push_back(
                        {*at, y, series_of[i], where + column + " " + r[def.column]});
                if (was_one) {
                    before.points.push_back(
                        {*at, y_was, series_of[i],
                         where + column + " of the baseline " + (*was)[def.column]});
                }
                if (is && was_one) {
                    moves.points.push_back({*at, y - y_was, series_of[i],
                                            where + column + " moved by " + fixed(y - y_was, 3)});
                }
            }
            if (now.points.empty() && before.points.empty()) continue;
            page += "<section><h2>" + with_unit(column) + " against " + varied_name(along) +
                    "</h2>" + intro + "<div class=\"profile\">";
            intro.clear();
            std::vector<Run> runs{now};
            if (subject.compared) runs.insert(runs.begin(), before);
            page += line_plot("profile-" + column, column + " against " + along, varied_name(along),
                              with_unit(column), runs, false);
            if (subject.compared && !moves.points.empty()) {
                const std::string_view unit = move_unit_of(column);
                page += line_plot("profile-move-" + column, column + " moved, against " + along,
                                  varied_name(along),
                                  html_escaped(column) + " moved by" +
                                      (unit.empty() ? "" : " (" + std::string(unit) + ")"),
                                  {moves}, true);
            }
            page += "</div></section>";
        }
    }

    if (grid) {
        std::vector<double> lons, lats;
        std::set<std::pair<double, double>> senders;
        for (std::size_t i : cases) {
            const MadeCase& m = *made.of_case[i];
            auto lon = number(m.value(kGridLongitude)), lat = number(m.value(kGridLatitude));
            if (lon && lat) {
                lons.push_back(*lon);
                lats.push_back(*lat);
            }
            if (auto tx = position_of(subject.current[i][Column::TX_CALC])) {
                senders.insert({tx->longitude, tx->latitude});
            }
        }
        if (!lons.empty()) {
            GridFrame g{};
            g.step_lon = smallest_step(lons, 0.1);
            g.step_lat = smallest_step(lats, 0.1);
            g.west = *std::min_element(lons.begin(), lons.end()) - g.step_lon / 2;
            g.east = *std::max_element(lons.begin(), lons.end()) + g.step_lon / 2;
            g.south = *std::min_element(lats.begin(), lats.end()) - g.step_lat / 2;
            g.north = *std::max_element(lats.begin(), lats.end()) + g.step_lat / 2;
            page += "<section><h2>Raster maps of the grid</h2><p>" +
                    plural(cases.size(), "made case", "made cases") +
                    ", a cell each at its grid point (" + fixed(g.step_lon, 4) + " by " +
                    fixed(g.step_lat, 4) +
                    " degrees), coloured by the field strength (FS, or FS_LINE for a line "
                    "case)" +
                    (subject.compared ? " and by its move from the baseline" : "") +
                    "; coastlines solid, borders dashed, the transmitter a white triangle.</p>";
            // A product of many boxes would make pages of maps: the first
            // few series are drawn, the table lists every case.
            constexpr std::size_t kRastersAtMost = 6;
            for (std::size_t k = 0; k < series_names.size() && k < kRastersAtMost; ++k) {
                std::vector<Cell> values, moved;
                for (std::size_t i : cases) {
                    if (series_of[i] != k) continue;
                    const MadeCase& m = *made.of_case[i];
                    auto lon = number(m.value(kGridLongitude)),
                         lat = number(m.value(kGridLatitude));
                    const ResultRow& r = subject.current[i];
                    if (!lon || !lat || !r.ran()) continue;
                    const Column fs = field_strength_column(r);
                    const std::string fs_name(
                        column_definitions()[static_cast<std::size_t>(fs)].name);
                    auto v = finite(r[fs]);
                    if (!v) continue;
                    const std::string where = r[Column::CASE] + " (" + fixed(*lon, 4) + " E, " +
                                              fixed(*lat, 4) + " N): " + fs_name + " ";
                    values.push_back({*lon, *lat, *v, where + r[fs]});
                    const ResultRow* was = subject.baseline_of[i];
                    if (!was || !was->ran()) continue;
                    if (auto w = finite((*was)[fs])) {
                        moved.push_back({*lon, *lat, *v - *w,
                                         where + r[fs] + ", was " + (*was)[fs] + ", moved by " +
                                             fixed(*v - *w, 3)});
                    }
                }
                const std::string suffix = k ? "-" + std::to_string(k + 1) : "";
                if (!series_names[k].empty())
                    page += "<h3>" + html_escaped(series_names[k]) + "</h3>";
                page += "<div class=\"plots\">";
                page += raster("raster-FS" + suffix, "field strength on the grid", g, values,
                               senders, false, "field strength (dB&#181;V/m)");
                if (subject.compared) {
                    page += raster("raster-move-FS" + suffix, "move of the field strength", g,
                                   moved, senders, true,
                                   "field strength moved by (dB), this run less the baseline");
                }
                page += "</div>";
            }
            if (series_names.size() > kRastersAtMost) {
                page += "<p>The maps of the first " + std::to_string(kRastersAtMost) + " of " +
                        std::to_string(series_names.size()) +
                        " combinations of the other varied values; the table lists every "
                        "case.</p>";
            }
            page += "</section>";
        }
    }

    // The made cases as a table, each named by a link to its file.
    page += "<section><h2>Made cases</h2>";
    if (cases.size() > kRowsAtMost) {
        page += "<p>The first " + std::to_string(kRowsAtMost) + " of " +
                std::to_string(cases.size()) + "; the results file lists every one.</p>";
    }
    page += "<table class=\"sortable made-cases\"><tr><th>Case file</th>";
    for (const std::string& column : made.varied) page += "<th>" + varied_name(column) + "</th>";
    page +=
        "<th>receiver longitude (degrees east)</th><th>receiver latitude (degrees "
        "north)</th><th>distance (km)</th><th>bearing (degrees)</th><th>status</th>"
        "<th>field strength (dB&#181;V/m)</th>";
    if (subject.compared) {
        page += "<th>field strength of the baseline (dB&#181;V/m)</th><th>moved by (dB)</th>";
    }
    page += "</tr>";
    auto number_cell = [](const std::optional<double>& v, int decimals) {
        return "<td class=\"n\">" + (v ? fixed(*v, decimals) : std::string()) + "</td>";
    };
    for (std::size_t n = 0; n < cases.size() && n < kRowsAtMost; ++n) {
        const std::size_t i = cases[n];
        const MadeCase& m = *made.of_case[i];
        const ResultRow& r = subject.current[i];
        page += "<tr><td>" +
                case_cell(r[Column::CASE], i < subject.links.size() ? subject.links[i] : "") +
                "</td>";
        for (const std::string& column : made.varied) {
            const std::string v = m.value(column);
            page +=
                std::string(number(v) ? "<td class=\"n\">" : "<td>") + html_escaped(v) + "</td>";
        }
        page += number_cell(m.longitude, 4) + number_cell(m.latitude, 4) +
                number_cell(m.distance_km, 3) + number_cell(m.bearing_deg, 2);
        page += "<td>" + html_escaped(r[Column::STATUS]) + "</td>";
        const Column fs = field_strength_column(r);
        page += "<td class=\"n\">" + html_escaped(r[fs]) + "</td>";
        if (subject.compared) {
            const ResultRow* was = subject.baseline_of[i];
            page += "<td class=\"n\">" + (was ? html_escaped((*was)[fs]) : std::string()) + "</td>";
            std::optional<double> move;
            if (was && was->ran() && r.ran()) {
                auto a = finite((*was)[fs]), b = finite(r[fs]);
                if (a && b) move = *b - *a;
            }
            page += "<td class=\"n\">" + (move ? (*move > 0 ? "+" : "") + fixed(*move, 3) : "") +
                    "</td>";
        }
        page += "</tr>";
    }
    return page + "</table></section>";
}

}  // namespace fsf::batch
