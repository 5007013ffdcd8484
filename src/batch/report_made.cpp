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

// The name of a varied column for an axis or a column heading, with its unit
// where known; a box keeps the name it was given.
std::string varied_name(const std::string& column) {
    if (column == kAlongColumn) return "distance along the bearing (km)";
    if (column == kGridLongitudeColumn) return "grid longitude (degrees east)";
    if (column == kGridLatitudeColumn) return "grid latitude (degrees north)";
    return html_escaped(column);
}

// One colour per series (a series is one combination of the other varied
// columns' values), chosen to stay distinguishable when printed.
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

// One run's points in a profile, drawn as one line per series in order of the
// varied value, with a mark at each point.
struct Run {
    std::string mark_class;  // "this-run", "baseline" or "move"
    bool dashed;
    std::vector<Point> points;
};

std::string run_lines(const Run& run, const Scale& x, const Scale& y) {
    std::map<std::size_t, std::vector<const Point*>> by_series;
    for (const Point& p : run.points) by_series[p.series].push_back(&p);
    std::string s;
    for (auto& [series, points] : by_series) {
        std::stable_sort(points.begin(), points.end(),
                         [](const Point* a, const Point* b) { return a->x < b->x; });
        std::string d;
        for (const Point* p : points) {
            d += (d.empty() ? "M" : "L") + fixed(x(p->x), 1) + " " + fixed(y(p->y), 1);
        }
        s += "<path class=\"line " + run.mark_class + "\" d=\"" + d + "\" fill=\"none\" stroke=\"" +
             series_colour(series) + "\" stroke-width=\"1.6\"" +
             (run.dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
    }
    return s;
}

std::string run_marks(const Run& run, const Scale& x, const Scale& y) {
    std::string s;
    for (const Point& p : run.points) {
        s += "<circle class=\"point " + run.mark_class + "\" cx=\"" + fixed(x(p.x), 1) +
             "\" cy=\"" + fixed(y(p.y), 1) + "\" r=\"2.5\" fill=\"" +
             (run.dashed ? std::string("#fff") : series_colour(p.series)) + "\" stroke=\"" +
             series_colour(p.series) + "\">" + title(p.tooltip) + "</circle>";
    }
    return s;
}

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
        s += run_lines(run, x, y);
        // With thousands of points the line says it all; marks would only hide it.
        if (run.points.size() <= kMarksAtMost) s += run_marks(run, x, y);
    }
    return s + "</svg>";
}

// The colour key below a raster. Its ends read "at most" and "at least" when
// values beyond them were clipped to the end colours.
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

// The smallest step between distinct values, which is a grid's spacing.
double smallest_step(std::vector<double> values, double otherwise) {
    std::sort(values.begin(), values.end());
    double step = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d > 1e-9 && (step == 0 || d < step)) step = d;
    }
    return step > 0 ? step : otherwise;
}

// The colour scale of a raster. It leaves out the outer 2 % of the values at
// each end: a receiver at the transmitter's own site has a field strength far
// above the rest and would otherwise leave every other cell the same colour.
struct RasterColours {
    bool moves;
    double low = 0, high = 0, largest = 0;
    // Whether any values lie beyond either end of the scale.
    bool clipped_low = false, clipped_high = false;

    std::string operator()(double value) const {
        return moves ? move_colour(value, largest) : value_colour(value, low, high);
    }
};

RasterColours raster_colours(const std::vector<Cell>& cells, bool moves) {
    RasterColours colours{moves};
    if (cells.empty()) return colours;
    std::vector<double> sorted, sizes;
    for (const Cell& c : cells) {
        sorted.push_back(c.value);
        sizes.push_back(std::fabs(c.value));
    }
    std::sort(sorted.begin(), sorted.end());
    std::sort(sizes.begin(), sizes.end());
    const auto at = [](const std::vector<double>& v, double share) {
        return v[static_cast<std::size_t>(std::floor(share * static_cast<double>(v.size() - 1)))];
    };
    colours.low = at(sorted, 0.02);
    colours.high = at(sorted, 0.98);
    colours.largest = at(sizes, 0.98);
    colours.clipped_low = moves ? sizes.back() > colours.largest : sorted.front() < colours.low;
    colours.clipped_high = moves ? sizes.back() > colours.largest : sorted.back() > colours.high;
    return colours;
}

std::string raster_cells(const std::vector<Cell>& cells, const GridFrame& g, const MapFrame& frame,
                         const RasterColours& colour) {
    std::string s;
    for (const Cell& c : cells) {
        const double x0 = frame.x(c.longitude - g.step_lon / 2),
                     x1 = frame.x(c.longitude + g.step_lon / 2);
        const double y0 = frame.y(c.latitude + g.step_lat / 2),
                     y1 = frame.y(c.latitude - g.step_lat / 2);
        // Draw each cell slightly larger than its grid spacing so that no
        // seam of background shows between neighbours.
        s += "<rect class=\"cell\" x=\"" + fixed(x0, 2) + "\" y=\"" + fixed(y0, 2) + "\" width=\"" +
             fixed(x1 - x0 + 0.3, 2) + "\" height=\"" + fixed(y1 - y0 + 0.3, 2) + "\" fill=\"" +
             colour(c.value) + "\">" + title(c.tooltip) + "</rect>";
    }
    return s;
}

// Draws the transmitters that lie on the grid as white triangles.
std::string raster_transmitters(const std::set<std::pair<double, double>>& senders,
                                const GridFrame& g, const MapFrame& frame) {
    std::string s;
    for (const auto& [lon, lat] : senders) {
        if (lon < g.west || lon > g.east || lat < g.south || lat > g.north) continue;
        const double px = frame.x(lon), py = frame.y(lat);
        s += "<path class=\"transmitter\" d=\"M" + fixed(px, 1) + " " + fixed(py - 6, 1) + " L" +
             fixed(px + 5, 1) + " " + fixed(py + 3.5, 1) + " L" + fixed(px - 5, 1) + " " +
             fixed(py + 3.5, 1) + " Z\" fill=\"#fff\" stroke=\"#000\">" +
             title("transmitter at " + fixed(lon, 4) + " E, " + fixed(lat, 4) + " N") + "</path>";
    }
    return s;
}

// A raster map: one cell per case at its grid point, with coastlines and
// borders over it and the transmitters on top.
std::string raster(const std::string& id, const std::string& label, const GridFrame& g,
                   const std::vector<Cell>& cells,
                   const std::set<std::pair<double, double>>& senders, bool moves,
                   const std::string& legend) {
    constexpr int width = 900, height = 620, margin = 50;
    const MapFrame frame = map_frame(g.west, g.east, g.south, g.north, margin + 10, margin - 30,
                                     width - 2 * margin - 10, height - 2 * margin);
    const RasterColours colours = raster_colours(cells, moves);
    std::string s = svg_open(id, label, width, height);
    s += raster_cells(cells, g, frame, colours);
    s += base_layer(frame, id + "-ground");
    s += axes(frame.x, frame.y, "longitude (degrees east)", "latitude (degrees north)");
    s += raster_transmitters(senders, g, frame);
    s += colour_key(id + "-key", margin, height - 40, moves, moves ? -colours.largest : colours.low,
                    moves ? colours.largest : colours.high, colours.clipped_low,
                    colours.clipped_high, legend);
    return s + "</svg>";
}

// Varying many boxes would produce pages of maps, so only the first few
// series are drawn; the table still lists every case.
constexpr std::size_t kRastersAtMost = 6;

// How the page's made cases were varied, worked out once for all sections.
struct MadePlan {
    explicit MadePlan(const MadeSubject& of) : subject(of) {}

    const MadeSubject& subject;
    // Indexes of this run's cases that were made from a template.
    std::vector<std::size_t> cases;
    bool grid = false;
    // The column a profile runs along; empty if the cases have no profile.
    std::string along;
    // The other varied columns split the cases into series: one line, or one
    // raster, for each combination of their values.
    std::vector<std::string> series_names;
    std::vector<std::size_t> series_of;  // series index of each case of this run
};

std::string manifest_problems(const MadeCases& made) {
    if (made.problems.empty()) return {};
    std::string s = "<section><h2>Manifests of made cases</h2><p>Not read:</p><ul>";
    for (const std::string& p : made.problems) s += "<li>" + html_escaped(p) + "</li>";
    return s + "</ul></section>";
}

bool is_varied(const MadeCases& made, std::string_view column) {
    return std::find(made.varied.begin(), made.varied.end(), column) != made.varied.end();
}

// Chooses what a profile runs along: the distance of a sweep, or else the
// first varied box whose values are numbers.
std::string profile_axis(const MadeCases& made, const std::vector<std::size_t>& cases, bool grid) {
    if (is_varied(made, kAlongColumn)) return std::string(kAlongColumn);
    if (grid) return {};
    for (const std::string& column : made.varied) {
        const bool numbers = std::all_of(cases.begin(), cases.end(), [&](std::size_t i) {
            return number(made.of_case[i]->value(column)).has_value();
        });
        if (numbers) return column;
    }
    return {};
}

void find_series(MadePlan& plan) {
    const MadeCases& made = plan.subject.made;
    plan.series_of.resize(plan.subject.current.size());
    std::map<std::string, std::size_t> known;
    for (std::size_t i : plan.cases) {
        std::string key;
        for (const auto& [column, value] : made.of_case[i]->varied) {
            if (column == plan.along ||
                (plan.grid && (column == kGridLongitudeColumn || column == kGridLatitudeColumn))) {
                continue;
            }
            key += (key.empty() ? "" : ", ") + column + " " + value;
        }
        auto [at, added] = known.emplace(key, plan.series_names.size());
        if (added) plan.series_names.push_back(key);
        plan.series_of[i] = at->second;
    }
}

MadePlan made_plan(const MadeSubject& subject) {
    const MadeCases& made = subject.made;
    MadePlan plan(subject);
    for (std::size_t i = 0; i < subject.current.size() && i < made.of_case.size(); ++i) {
        if (made.of_case[i]) plan.cases.push_back(i);
    }
    if (plan.cases.empty()) return plan;
    plan.grid = is_varied(made, kGridLongitudeColumn) && is_varied(made, kGridLatitudeColumn);
    plan.along = profile_axis(made, plan.cases, plan.grid);
    find_series(plan);
    return plan;
}

// A legend of each series' colour and values, when there is more than one.
std::string series_legend(const std::vector<std::string>& series_names) {
    if (series_names.size() <= 1) return {};
    std::string s = "<p class=\"series\">";
    for (std::size_t k = 0; k < series_names.size(); ++k) {
        s += "<span style=\"color:" + series_colour(k) + "\">&#9632; " +
             html_escaped(series_names[k]) + "</span> ";
    }
    return s + "</p>";
}

// A column's profile points: this run's, the baseline's, and the moves
// between them.
struct ProfileRuns {
    Run now{"this-run", false, {}};
    Run before{"baseline", true, {}};
    Run moves{"move", false, {}};
};

ProfileRuns profile_runs(const MadePlan& plan, const ColumnDefinition& def) {
    const MadeSubject& subject = plan.subject;
    const std::string column(def.name);
    ProfileRuns runs;
    for (std::size_t i : plan.cases) {
        const MadeCase& made = *subject.made.of_case[i];
        const std::optional<double> at = number(made.value(plan.along));
        if (!at) continue;
        const ResultRow& r = subject.current[i];
        const ResultRow* was = subject.baseline_of[i];
        // A missing value is stored as NaN rather than as an empty optional
        // because GCC wrongly warns that an optional chosen by a condition may
        // be used uninitialised.
        const double y = r.ran() ? finite(r[def.column]).value_or(kNoValue) : kNoValue;
        const double y_was =
            was && was->ran() ? finite((*was)[def.column]).value_or(kNoValue) : kNoValue;
        const std::string where = r[Column::CASE] + ": " + made.value(plan.along) + ", ";
        const bool is = !std::isnan(y), was_one = !std::isnan(y_was);
        const std::size_t series = plan.series_of[i];
        if (is) runs.now.points.push_back({*at, y, series, where + column + " " + r[def.column]});
        if (was_one) {
            runs.before.points.push_back(
                {*at, y_was, series, where + column + " of the baseline " + (*was)[def.column]});
        }
        if (is && was_one) {
            runs.moves.points.push_back(
                {*at, y - y_was, series, where + column + " moved by " + fixed(y - y_was, 3)});
        }
    }
    return runs;
}

// A column's profile against the varied value, with its moves underneath when
// there is a baseline; empty if no case has a number in that column.
std::string profile_section(const MadePlan& plan, const ColumnDefinition& def,
                            const std::string& intro) {
    const ProfileRuns runs = profile_runs(plan, def);
    if (runs.now.points.empty() && runs.before.points.empty()) return {};
    const bool compared = plan.subject.compared;
    const std::string column(def.name);
    const std::string& along = plan.along;
    std::string s = "<section><h2>" + with_unit(column) + " against " + varied_name(along) +
                    "</h2>" + intro + "<div class=\"profile\">";
    std::vector<Run> shown{runs.now};
    if (compared) shown.insert(shown.begin(), runs.before);
    s += line_plot("profile-" + column, column + " against " + along, varied_name(along),
                   with_unit(column), shown, false);
    if (compared && !runs.moves.points.empty()) {
        const std::string_view unit = move_unit_of(column);
        s += line_plot("profile-move-" + column, column + " moved, against " + along,
                       varied_name(along),
                       html_escaped(column) + " moved by" +
                           (unit.empty() ? "" : " (" + std::string(unit) + ")"),
                       {runs.moves}, true);
    }
    return s + "</div></section>";
}

// One section per numeric column, each kept on a single printed page; the
// first one explains what the lines mean.
std::string profile_sections(const MadePlan& plan) {
    const MadeSubject& subject = plan.subject;
    std::string intro =
        "<p>" + plural(plan.cases.size(), "made case", "made cases") + "; " +
        (subject.compared ? "this run solid, the baseline dashed, the moves (this run less "
                            "the baseline) beneath."
                          : "each result column against " + varied_name(plan.along) + ".") +
        "</p>" + series_legend(plan.series_names);
    std::string s;
    for (const ColumnDefinition& def : column_definitions()) {
        if (!def.number) continue;
        const std::string section = profile_section(plan, def, intro);
        if (section.empty()) continue;
        s += section;
        intro.clear();
    }
    return s;
}

// The extent of the grid, reaching half a step beyond its outer points.
GridFrame grid_frame(const std::vector<double>& lons, const std::vector<double>& lats) {
    GridFrame g{};
    g.step_lon = smallest_step(lons, 0.1);
    g.step_lat = smallest_step(lats, 0.1);
    g.west = *std::min_element(lons.begin(), lons.end()) - g.step_lon / 2;
    g.east = *std::max_element(lons.begin(), lons.end()) + g.step_lon / 2;
    g.south = *std::min_element(lats.begin(), lats.end()) - g.step_lat / 2;
    g.north = *std::max_element(lats.begin(), lats.end()) + g.step_lat / 2;
    return g;
}

// The cells of one series of a grid: this run's field strength, and its move
// where the baseline has a value.
struct GridCells {
    std::vector<Cell> values, moved;
};

GridCells grid_cells(const MadePlan& plan, std::size_t series) {
    const MadeSubject& subject = plan.subject;
    GridCells out;
    for (std::size_t i : plan.cases) {
        if (plan.series_of[i] != series) continue;
        const MadeCase& m = *subject.made.of_case[i];
        auto lon = number(m.value(kGridLongitudeColumn)),
             lat = number(m.value(kGridLatitudeColumn));
        const ResultRow& r = subject.current[i];
        if (!lon || !lat || !r.ran()) continue;
        const Column fs = field_strength_column(r);
        const std::string fs_name(column_definitions()[static_cast<std::size_t>(fs)].name);
        auto v = finite(r[fs]);
        if (!v) continue;
        const std::string where = r[Column::CASE] + " (" + fixed(*lon, 4) + " E, " +
                                  fixed(*lat, 4) + " N): " + fs_name + " ";
        out.values.push_back({*lon, *lat, *v, where + r[fs]});
        const ResultRow* was = subject.baseline_of[i];
        if (!was || !was->ran()) continue;
        if (auto w = finite((*was)[fs])) {
            out.moved.push_back(
                {*lon, *lat, *v - *w,
                 where + r[fs] + ", was " + (*was)[fs] + ", moved by " + fixed(*v - *w, 3)});
        }
    }
    return out;
}

// The rasters of one series: the field strength, and its move when there is
// a baseline.
std::string series_rasters(const MadePlan& plan, std::size_t k, const GridFrame& g,
                           const std::set<std::pair<double, double>>& senders) {
    const GridCells cells = grid_cells(plan, k);
    const std::string suffix = k ? "-" + std::to_string(k + 1) : "";
    std::string s;
    if (!plan.series_names[k].empty()) s += "<h3>" + html_escaped(plan.series_names[k]) + "</h3>";
    s += "<div class=\"plots\">";
    s += raster("raster-FS" + suffix, "field strength on the grid", g, cells.values, senders, false,
                "field strength (dB&#181;V/m)");
    if (plan.subject.compared) {
        s += raster("raster-move-FS" + suffix, "move of the field strength", g, cells.moved,
                    senders, true, "field strength moved by (dB), this run less the baseline");
    }
    return s + "</div>";
}

std::string grid_section(const MadePlan& plan) {
    const MadeSubject& subject = plan.subject;
    std::vector<double> lons, lats;
    std::set<std::pair<double, double>> senders;
    for (std::size_t i : plan.cases) {
        const MadeCase& m = *subject.made.of_case[i];
        auto lon = number(m.value(kGridLongitudeColumn)),
             lat = number(m.value(kGridLatitudeColumn));
        if (lon && lat) {
            lons.push_back(*lon);
            lats.push_back(*lat);
        }
        if (auto tx = position_of(subject.current[i][Column::TX_CALC])) {
            senders.insert({tx->longitude, tx->latitude});
        }
    }
    if (lons.empty()) return {};
    const GridFrame g = grid_frame(lons, lats);
    std::string s = "<section><h2>Raster maps of the grid</h2><p>" +
                    plural(plan.cases.size(), "made case", "made cases") +
                    ", a cell each at its grid point (" + fixed(g.step_lon, 4) + " by " +
                    fixed(g.step_lat, 4) +
                    " degrees), coloured by the field strength (FS, or FS_LINE for a line "
                    "case)" +
                    (subject.compared ? " and by its move from the baseline" : "") +
                    "; coastlines solid, borders dashed, the transmitter a white triangle.</p>";
    for (std::size_t k = 0; k < plan.series_names.size() && k < kRastersAtMost; ++k) {
        s += series_rasters(plan, k, g, senders);
    }
    if (plan.series_names.size() > kRastersAtMost) {
        s += "<p>The maps of the first " + std::to_string(kRastersAtMost) + " of " +
             std::to_string(plan.series_names.size()) +
             " combinations of the other varied values; the table lists every "
             "case.</p>";
    }
    return s + "</section>";
}

std::string number_cell(const std::optional<double>& v, int decimals) {
    return "<td class=\"n\">" + (v ? fixed(*v, decimals) : std::string()) + "</td>";
}

// A made case's table row: its file, the varied values, the receiver's
// position, and the field strength in each run.
std::string made_case_row(const MadeSubject& subject, std::size_t i) {
    const MadeCase& m = *subject.made.of_case[i];
    const ResultRow& r = subject.current[i];
    std::string s = "<tr><td>" +
                    case_cell(r[Column::CASE], i < subject.links.size() ? subject.links[i] : "") +
                    "</td>";
    for (const std::string& column : subject.made.varied) {
        const std::string v = m.value(column);
        s += std::string(number(v) ? "<td class=\"n\">" : "<td>") + html_escaped(v) + "</td>";
    }
    s += number_cell(m.longitude, 4) + number_cell(m.latitude, 4) + number_cell(m.distance_km, 3) +
         number_cell(m.bearing_deg, 2);
    s += "<td>" + html_escaped(r[Column::STATUS]) + "</td>";
    const Column fs = field_strength_column(r);
    s += "<td class=\"n\">" + html_escaped(r[fs]) + "</td>";
    if (subject.compared) {
        const ResultRow* was = subject.baseline_of[i];
        s += "<td class=\"n\">" + (was ? html_escaped((*was)[fs]) : std::string()) + "</td>";
        std::optional<double> move;
        if (was && was->ran() && r.ran()) {
            auto a = finite((*was)[fs]), b = finite(r[fs]);
            if (a && b) move = *b - *a;
        }
        s += "<td class=\"n\">" + (move ? (*move > 0 ? "+" : "") + fixed(*move, 3) : "") + "</td>";
    }
    return s + "</tr>";
}

// The made cases as a table, each case linking to its file.
std::string made_cases_table(const MadePlan& plan) {
    const MadeSubject& subject = plan.subject;
    std::string s = "<section><h2>Made cases</h2>";
    if (plan.cases.size() > kRowsAtMost) {
        s += "<p>The first " + std::to_string(kRowsAtMost) + " of " +
             std::to_string(plan.cases.size()) + "; the results file lists every one.</p>";
    }
    s += "<table class=\"sortable made-cases\"><tr><th>Case file</th>";
    for (const std::string& column : subject.made.varied) {
        s += "<th>" + varied_name(column) + "</th>";
    }
    s += "<th>receiver longitude (degrees east)</th><th>receiver latitude (degrees "
         "north)</th><th>distance (km)</th><th>bearing (degrees)</th><th>status</th>"
         "<th>field strength (dB&#181;V/m)</th>";
    if (subject.compared) {
        s += "<th>field strength of the baseline (dB&#181;V/m)</th><th>moved by (dB)</th>";
    }
    s += "</tr>";
    for (std::size_t n = 0; n < plan.cases.size() && n < kRowsAtMost; ++n) {
        s += made_case_row(subject, plan.cases[n]);
    }
    return s + "</table></section>";
}

}  // namespace

std::string case_cell(const std::string& name, const std::string& link) {
    if (link.empty()) return html_escaped(name);
    return "<a href=\"" + html_escaped(link) + "\">" + html_escaped(name) + "</a>";
}

std::string made_sections(const MadeSubject& subject) {
    const MadePlan plan = made_plan(subject);
    std::string page = manifest_problems(subject.made);
    if (plan.cases.empty()) return page;
    if (!plan.along.empty()) page += profile_sections(plan);
    if (plan.grid) page += grid_section(plan);
    return page + made_cases_table(plan);
}

}  // namespace fsf::batch
