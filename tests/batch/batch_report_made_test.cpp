// The report of cases made from a template: the manifest beside them read
// and matched, and the pages of a sweep and of a grid, run through the
// stand-in and through its build whose results move, rendered by headless
// Chromium and their profile points and raster cells counted against the
// results files.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base_layer.h"
#include "batch_test_support.h"
#include "made_cases.h"
#include "report_page.h"

namespace fsf::batch {
namespace {

using namespace test;

TEST(BatchManifest, RowsAreMatchedToTheFilesTheyName) {
    const fs::path dir = fs::path("made");
    struct Case {
        std::string text;
        std::string problem;  // the start of the reason it is refused; empty: read
        std::vector<std::string> varied;
        std::size_t rows;
    };
    const std::vector<Case> table = {
        {"file,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n"
         "a.txt,5,10.1,50,5,90\r\nb.txt,10,10.2,50,10,90\n",
         "",
         {"along_km"},
         2},
        // A box's name as given, a value with a comma quoted.
        {"file,In_4.LAT_D,CMODE,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n"
         "\"x,1.txt\",50,3,10,50,0,0\n\n",
         "",
         {"In_4.LAT_D", "CMODE"},
         1},
        {"file,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n", "", {}, 0},
        {"", "it is empty", {}, 0},
        {"file,along_km,rx_lat_deg,rx_lon_deg,distance_km,bearing_deg\n",
         "its header is not",
         {},
         0},
        {"case,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n",
         "its header is not",
         {},
         0},
        {"file,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\na.txt,5,10,50,5\n",
         "its row 2 has 5 fields, the header 6",
         {},
         0},
        {"file,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n\"a.txt,5",
         "a quoted",
         {},
         0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.text);
        Outcome<ManifestRows> rows = manifest_rows(c.text, dir);
        const std::string problem = rows ? std::string() : reason_of(rows);
        EXPECT_TRUE(problem.starts_with(c.problem) && (c.problem.empty() == problem.empty()))
            << problem;
        if (!rows) continue;
        EXPECT_EQ(rows->varied, c.varied);
        EXPECT_EQ(rows->rows.size(), c.rows);
    }
    Outcome<ManifestRows> sweep = manifest_rows(table[0].text, dir);
    ASSERT_TRUE(sweep);
    ASSERT_EQ(sweep->rows.size(), 2u);
    EXPECT_EQ(sweep->rows[1].first, dir / "b.txt");
    EXPECT_EQ(sweep->rows[1].second.value("along_km"), "10");
    EXPECT_EQ(sweep->rows[1].second.longitude, 10.2);
    EXPECT_EQ(sweep->rows[1].second.bearing_deg, 90);
    Outcome<ManifestRows> box = manifest_rows(table[1].text, dir);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->rows.size(), 1u);
    EXPECT_EQ(box->rows[0].first, dir / "x,1.txt");
    EXPECT_EQ(box->rows[0].second.value("In_4.LAT_D"), "50");
    EXPECT_EQ(box->rows[0].second.value("CMODE"), "3");
}

TEST(BatchManifest, TheReportFindsItBesideTheCasesHoweverTheyAreSpelled) {
    ScratchDir dir("manifest");
    fs::create_directories(dir / "made");
    fs::create_directories(dir / "other");
    for (const char* name : {"made/a.txt", "made/b.txt", "other/c.txt"}) {
        write_case(dir / name, CalculationCase());
    }
    write_file(dir / "made" / "cases.csv",
               "file,CMODE,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n"
               "b.txt,3,10,50,0,0\na.txt,2,10,50,0,0\nnot_run.txt,1,10,50,0,0\n");
    write_file(dir / "other" / "cases.csv", "file,nonsense\n");
    MadeCases made = made_cases({dir / "made" / "." / "a.txt", dir / "made/../made/b.txt",
                                 dir / "other" / "c.txt", fs::path()});
    ASSERT_EQ(made.of_case.size(), 4u);
    ASSERT_TRUE(made.of_case[0] && made.of_case[1]);
    EXPECT_EQ(made.of_case[0]->value("CMODE"), "2");
    EXPECT_EQ(made.of_case[1]->value("CMODE"), "3");
    EXPECT_FALSE(made.of_case[2] || made.of_case[3]);
    EXPECT_EQ(made.varied, std::vector<std::string>{"CMODE"});
    ASSERT_EQ(made.problems.size(), 1u);
    EXPECT_NE(made.problems[0].find("cases.csv: its header is not"), std::string::npos);
}

TEST(BatchManifest, ACaseLinkIsRelativeToThePageAndEncoded) {
    ScratchDir dir("links");
    fs::create_directories(dir / "cases" / "sub dir");
    const std::vector<std::pair<fs::path, std::string>> table = {
        {dir / "cases" / "a.txt", "cases/a.txt"},
        {dir / "cases" / "sub dir" / "b#1%.txt", "cases/sub%20dir/b%231%25.txt"},
        {dir / "cases" / fs::path(u8"\u00e4.txt"), "cases/%C3%A4.txt"},
    };
    const fs::path page_dir = fs::weakly_canonical(dir.path());
    for (const auto& [file, link] : table) EXPECT_EQ(case_link(file, page_dir), link);
    EXPECT_EQ(case_link(dir / "cases" / "a.txt", page_dir / "pages"), "../cases/a.txt");
    // A page's directory that is no absolute one gives the file's own
    // address.
    const std::string absolute = (page_dir / "cases" / "a.txt").generic_string();
    EXPECT_EQ(case_link(page_dir / "cases" / "a.txt", "pages"),
              (absolute.starts_with("/") ? "file://" : "file:///") + absolute);
}

// The points of an SVG path's "d", in pixels.
std::vector<std::pair<double, double>> path_points(const std::string& d) {
    std::vector<std::pair<double, double>> points;
    std::istringstream in(d);
    char command;
    double x, y;
    while (in >> command >> x >> y) points.emplace_back(x, y);
    return points;
}

// The "d" of the first element of the class in the text.
std::string path_of(const std::string& svg, const std::string& element_class) {
    const std::size_t at = svg.find("class=\"" + element_class + "\" d=\"");
    if (at == std::string::npos) return {};
    const std::size_t from = svg.find(" d=\"", at) + 4;
    return svg.substr(from, svg.find('"', from) - from);
}

TEST(BatchReportMaps, TheBaseLayerHoldsTheCoastsAndBordersOfTheMapAlone) {
    using namespace report;
    struct Case {
        const char* where;
        double west, east, south, north;
        bool coast, border;
    };
    const std::vector<Case> table = {
        {"the North Sea and the Baltic with a border between them", 8, 11, 53.5, 55.5, true, true},
        {"inland, across borders", 9, 14, 47, 51, false, true},
        {"the open Atlantic", -40, -35, 40, 45, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.where);
        const MapFrame frame = map_frame(c.west, c.east, c.south, c.north, 50, 20, 800, 560);
        const std::string svg = base_layer(frame, "ground");
        const std::string coast = path_of(svg, "coast"), border = path_of(svg, "border");
        EXPECT_EQ(!coast.empty(), c.coast);
        EXPECT_EQ(!border.empty(), c.border);
        // Clipped: its points lie near the frame (the steps of lines that
        // cross its edge reach a little beyond), not over the world.
        for (const std::string& d : {coast, border}) {
            for (const auto& [x, y] : path_points(d)) {
                EXPECT_GT(x, -400);
                EXPECT_LT(x, 1250);
                EXPECT_GT(y, -400);
                EXPECT_LT(y, 980);
            }
        }
        EXPECT_LT(svg.size(), 60000u);
        // A kilometre east as long as one north.
        const double km_east = (frame.x(c.east) - frame.x(c.west)) /
                               ((c.east - c.west) * std::cos((c.south + c.north) / 2 * kPi / 180));
        const double km_north = (frame.y(c.south) - frame.y(c.north)) / (c.north - c.south);
        EXPECT_NEAR(km_east, km_north, 1e-9);
    }
    // Every line of the data decodes to points on the globe.
    ASSERT_GT(base_lines().size(), 1000u);
    for (const BaseLine& line : base_lines()) {
        for (const auto& [lon, lat] : line.points) {
            ASSERT_LE(std::fabs(lon), 180.01);
            ASSERT_LE(std::fabs(lat), 90.01);
        }
    }
}

// Line points of line cases, listed out of their order along the line,
// are joined along it: each to the nearest not yet joined.
TEST(BatchReportMaps, LinePointsAreJoinedIntoTheirLine) {
    std::vector<ResultRow> rows;
    // A line that bends back: west to east along 50 N, then back west
    // along 50 deg 9 min N; joined by longitude it would zigzag.
    for (const char* point : {"010E1200  50N0900", "010E0000  50N0000", "010E0600  50N0900",
                              "010E1200  50N0000", "010E0600  50N0000"}) {
        ResultRow r;
        r[Column::CASE] = std::string("line_") + std::to_string(rows.size()) + ".txt";
        r[Column::STATUS] = "ok";
        r[Column::CMODE] = "-1";
        r[Column::ERR_VALUE] = "0";
        r[Column::FS_LINE] = "50.00";
        r[Column::LINE_POINT] = point;
        r[Column::TX_CALC] = "010E0000 49N3000";
        rows.push_back(r);
    }
    ReportSubject subject;
    subject.current = rows;
    const std::string page = report_page(subject);
    const std::size_t map = page.find("<svg id=\"map\"");
    ASSERT_NE(map, std::string::npos);
    const std::vector<std::pair<double, double>> points =
        path_points(path_of(page.substr(map), "line-of-points"));
    ASSERT_EQ(points.size(), 5u);
    // 10 E, 10 deg 6 min E, 10 deg 12 min E along 50 N, then north, then
    // back west.
    for (std::size_t k : {1, 2}) {
        EXPECT_GT(points[k].first, points[k - 1].first + 10) << k;
        EXPECT_NEAR(points[k].second, points[0].second, 0.05) << k;
    }
    EXPECT_NEAR(points[3].first, points[2].first, 0.05);
    EXPECT_LT(points[3].second, points[2].second - 10);
    EXPECT_NEAR(points[4].first, points[1].first, 0.05);
    EXPECT_NEAR(points[4].second, points[3].second, 0.05);
}

#if !defined(_WIN32)

// The receiver `km` from the transmitter along `bearing` on a sphere of the
// earth's mean radius.
std::pair<double, double> along(double lon, double lat, double bearing, double km) {
    const double r = 3.14159265358979323846 / 180, d = km / 6371.0;
    const double lat2 = std::asin(std::sin(lat * r) * std::cos(d) +
                                  std::cos(lat * r) * std::sin(d) * std::cos(bearing * r));
    const double lon2 =
        lon * r + std::atan2(std::sin(bearing * r) * std::sin(d) * std::cos(lat * r),
                             std::cos(d) - std::sin(lat * r) * std::sin(lat2));
    return {lon2 / r, lat2 / r};
}

std::string two(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// DDDHMMSS + DDHMMSS of the record, east and north, to the second.
std::string coordinates(double lon, double lat) {
    auto part = [](double degrees, std::size_t width, char hemisphere) {
        const long seconds = std::lround(degrees * 3600);
        std::string d = std::to_string(seconds / 3600);
        while (d.size() < width) d.insert(d.begin(), '0');
        return d + hemisphere + two(seconds / 60 % 60) + two(seconds % 60);
    };
    return part(lon, 3, 'E') + part(lat, 2, 'N');
}

std::string number_text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// A case from the transmitter to a receiver, its line of the manifest
// beside it; the manifest's header is the caller's.
std::string made_case(const fs::path& dir, const std::string& file,
                      const std::vector<std::string>& varied, std::pair<double, double> tx,
                      std::pair<double, double> rx, double distance, double bearing) {
    CalculationCase c;
    c.CMODE = 3;
    c.set(Field::TX_COORD, coordinates(tx.first, tx.second));
    c.set(Field::RX_COORD, coordinates(rx.first, rx.second));
    write_case(dir / file, c);
    std::string line = file;
    for (const std::string& v : varied) line += "," + v;
    return line + "," + number_text(rx.first) + "," + number_text(rx.second) + "," +
           number_text(distance) + "," + number_text(bearing) + "\n";
}

std::string chromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return {};
}

struct Rendered {
    std::string dom;
    std::vector<std::string> console;
};
// The page's DOM as Chromium leaves it, its scripts run, and the console's
// messages.
Rendered render(const std::string& browser, const fs::path& page, const fs::path& dir) {
    const std::string command =
        quoted(browser) + " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
        quoted((dir / "profile").string()) + " --enable-logging=stderr --v=0 --dump-dom " +
        quoted("file://" + fs::absolute(page).string()) + " >" + quoted((dir / "dom").string()) +
        " 2>" + quoted((dir / "console").string());
    EXPECT_EQ(std::system(command.c_str()), 0) << file_bytes(dir / "console");
    Rendered out{file_bytes(dir / "dom"), {}};
    std::istringstream console(file_bytes(dir / "console"));
    for (std::string line; std::getline(console, line);) {
        if (line.find(":CONSOLE") != std::string::npos) out.console.push_back(line);
    }
    return out;
}

// The SVG of that id in the DOM, empty where there is none.
std::string plot(const std::string& dom, const std::string& id) {
    const std::size_t at = dom.find("<svg id=\"" + id + "\"");
    return at == std::string::npos ? std::string() : dom.substr(at, dom.find("</svg>", at) - at);
}

// The elements of the class in a plot, each as its tooltip's first word
// (the case's name) and its last (the value drawn).
std::multiset<std::string> marked(const std::string& svg, const std::string& element_class) {
    std::multiset<std::string> marks;
    const std::string mark = "class=\"" + element_class + "\"";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::size_t from = svg.find("<title>", at) + 7;
        const std::string tooltip = svg.substr(from, svg.find("</title>", from) - from);
        std::string name = tooltip.substr(0, tooltip.find(' '));
        if (name.ends_with(":")) name.pop_back();
        marks.insert(name + " " + tooltip.substr(tooltip.rfind(' ') + 1));
    }
    return marks;
}

double attribute(const std::string& text, std::size_t at, const std::string& name) {
    const std::size_t from = text.find(" " + name + "=\"", at) + name.size() + 3;
    return std::stod(text.substr(from, text.find('"', from) - from));
}

using Rows = std::vector<std::map<std::string, std::string>>;

// The cases of rows with a finite number in the column (or, for the field
// strength, in FS_LINE where FS is empty), each with that number's text.
std::map<std::string, std::string> numbers(const Rows& rows, const std::string& column) {
    std::map<std::string, std::string> out;
    for (const auto& r : rows) {
        std::string text = r.at(column);
        if (column == "FS" && text.empty()) text = r.at("FS_LINE");
        if (r.at("status") != "ok" || text.empty() || text == "NaN" ||
            text.find("inf") != text.npos)
            continue;
        out[r.at("case")] = text;
    }
    return out;
}
std::multiset<std::string> valued(const Rows& rows, const std::string& column) {
    std::multiset<std::string> out;
    for (const auto& [name, text] : numbers(rows, column)) out.insert(name + " " + text);
    return out;
}
// The moves of the cases with a number in both runs, to three decimals.
std::multiset<std::string> moves_of(const Rows& before, const Rows& after,
                                    const std::string& column) {
    const std::map<std::string, std::string> was = numbers(before, column);
    std::multiset<std::string> out;
    for (const auto& [name, text] : numbers(after, column)) {
        auto found = was.find(name);
        if (found == was.end()) continue;
        double move = std::stod(text) - std::stod(found->second);
        if (std::fabs(move) < 0.0005) move = 0;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", move);
        out.insert(name + " " + buffer);
    }
    return out;
}

// Two runs of the made cases, the stand-in's as the baseline, then the
// build whose results move; each page rendered.
struct TwoRuns {
    Rows baseline, current;
    Rendered single, compared;
};
// With FSF_REPORT_PAGES set, the pages are copied into that directory as
// NAME_single.html and NAME_report.html, for scripts/report_pictures.sh.
TwoRuns run_twice(const ScratchDir& dir, const std::vector<std::string>& cases,
                  const std::string& browser, const std::string& name) {
    TwoRuns out;
    std::vector<std::string> first = cases, second = cases;
    for (const char* a :
         {"--library", STAND_IN_LIBRARY, "-q", "-o", "base.csv", "--report", "single.html"}) {
        first.push_back(a);
    }
    ProgramRun base = run_program(first, dir.path(), cd(dir.path()));
    EXPECT_EQ(base.status, 0) << base.err;
    for (const char* a : {"--library", MOVED_LIBRARY, "-q", "--compare", "base.csv", "-o",
                          "new.csv", "--report", "pages/report.html"}) {
        second.push_back(a);
    }
    fs::create_directories(dir / "pages");
    ProgramRun run = run_program(second, dir.path(), cd(dir.path()));
    EXPECT_EQ(run.status, 1) << run.err;
    out.baseline = csv_records(file_bytes(dir / "base.csv"));
    out.current = csv_records(file_bytes(dir / "new.csv"));
    if (const char* keep = std::getenv("FSF_REPORT_PAGES")) {
        fs::create_directories(keep);
        fs::copy_file(dir / "single.html", fs::path(keep) / (name + "_single.html"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(dir / "pages" / "report.html", fs::path(keep) / (name + "_report.html"),
                      fs::copy_options::overwrite_existing);
    }
    out.single = render(browser, dir / "single.html", dir.path());
    out.compared = render(browser, dir / "pages" / "report.html", dir.path());
    EXPECT_EQ(out.single.console, std::vector<std::string>{});
    EXPECT_EQ(out.compared.console, std::vector<std::string>{});
    return out;
}

// Each case's name in the table of made cases links to its file, from the
// page's directory; the sorting script has run over the table's heads.
void expect_links(const std::string& dom, const fs::path& page_dir,
                  const std::vector<std::string>& cases) {
    const std::size_t table = dom.find("made-cases");
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(dom.find("class=\"sorts\"", table), std::string::npos);
    std::set<std::string> linked;
    for (std::size_t at = dom.find("<a href=\"", table); at != std::string::npos;
         at = dom.find("<a href=\"", at + 1)) {
        const std::size_t from = at + 9;
        const std::string href = dom.substr(from, dom.find('"', from) - from);
        EXPECT_TRUE(fs::is_regular_file(page_dir / href)) << href;
        linked.insert(fs::path(href).filename().string());
    }
    std::set<std::string> names;
    for (const std::string& c : cases) names.insert(fs::path(c).filename().string());
    EXPECT_EQ(linked, names);
}

TEST(BatchReportMade, ASweepIsDrawnAsProfilesOfBothRunsWithTheMovesBeneath) {
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "no chromium on this machine (scripts/setup.sh installs it)";
    ScratchDir dir("sweep");
    fs::create_directories(dir / "sweep");
    const std::pair<double, double> tx{10, 50};
    std::string manifest = "file,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n";
    std::vector<std::string> cases;
    constexpr int kCases = 50;
    // Listed out of their order of distance: the lines run by distance.
    for (int k = 0; k < kCases; ++k) {
        const int i = (k * 17) % kCases;
        const double km = 10 + 10.0 * i;
        char file[32];
        std::snprintf(file, sizeof file, "along_%04d.txt", i);
        manifest += made_case(dir / "sweep", file, {std::to_string(10 + 10 * i)}, tx,
                              along(tx.first, tx.second, 60, km), km, 60);
        cases.push_back("sweep/" + std::string(file));
    }
    write_file(dir / "sweep" / "cases.csv", manifest);
    TwoRuns runs = run_twice(dir, cases, browser, "sweep");
    ASSERT_EQ(runs.current.size(), std::size_t(kCases));

    for (const std::string column : {"FS", "PRT", "D_TXRX", "PROTM"}) {
        SCOPED_TRACE(column);
        const std::string single = plot(runs.single.dom, "profile-" + column);
        const std::string profile = plot(runs.compared.dom, "profile-" + column);
        const std::string moves = plot(runs.compared.dom, "profile-move-" + column);
        ASSERT_FALSE(profile.empty());
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(marked(single, "point this-run"), valued(runs.baseline, column));
        EXPECT_TRUE(marked(single, "point baseline").empty());
        EXPECT_TRUE(plot(runs.single.dom, "profile-move-" + column).empty());
        EXPECT_EQ(marked(profile, "point this-run"), valued(runs.current, column));
        EXPECT_EQ(marked(profile, "point baseline"), valued(runs.baseline, column));
        EXPECT_EQ(marked(moves, "point move"), moves_of(runs.baseline, runs.current, column));
        EXPECT_FALSE(valued(runs.current, column).empty());
        // One line a run, through the points in the order of the distance.
        for (const std::string line : {"line this-run", "line baseline"}) {
            const std::size_t at = profile.find("class=\"" + line + "\"");
            ASSERT_NE(at, std::string::npos) << line;
            EXPECT_EQ(profile.find("class=\"" + line + "\"", at + 1), std::string::npos);
            const std::size_t d = profile.find(" d=\"", at) + 4;
            std::istringstream path(profile.substr(d, profile.find('"', d) - d));
            std::vector<double> xs;
            char command;
            double px, py;
            while (path >> command >> px >> py) xs.push_back(px);
            EXPECT_EQ(xs.size(), valued(runs.current, column).size());
            EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << line;
        }
    }
    // The moved build's field strength grows with the distance: its moves
    // rise along the sweep.
    const std::string moves = plot(runs.compared.dom, "profile-move-FS");
    EXPECT_NE(moves.find("FS moved by (dB)"), std::string::npos);
    EXPECT_NE(plot(runs.compared.dom, "profile-move-D_TXRX").find("D_TXRX moved by (km)"),
              std::string::npos);
    EXPECT_NE(plot(runs.compared.dom, "profile-FS").find("distance along the bearing (km)"),
              std::string::npos);
    expect_links(runs.compared.dom, dir / "pages", cases);
    expect_links(runs.single.dom, dir.path(), cases);

    // A click on the head of the distances sorts the table by them, as
    // numbers (as texts 100 would come before 20).
    std::string page = file_bytes(dir / "pages" / "report.html");
    const std::string click =
        "<script>Array.prototype.forEach.call(document.querySelectorAll(\"table.made-cases th\"), "
        "function (th) { if (th.textContent === \"distance (km)\") th.click(); });</script>";
    page.insert(page.rfind("</body>"), click);
    write_file(dir / "pages" / "clicked.html", page);
    const std::string dom = render(browser, dir / "pages" / "clicked.html", dir.path()).dom;
    const std::size_t table = dom.find("made-cases");
    ASSERT_NE(table, std::string::npos);
    std::vector<double> distances;
    for (std::size_t row = dom.find("<tr><td>", table);
         row != std::string::npos && row < dom.find("</table>", table);
         row = dom.find("<tr><td>", row + 1)) {
        std::size_t cell = row;
        for (int k = 0; k < 5; ++k) cell = dom.find("<td", cell + 1);
        const std::size_t from = dom.find('>', cell) + 1;
        distances.push_back(std::stod(dom.substr(from, dom.find('<', from) - from)));
    }
    EXPECT_EQ(distances.size(), std::size_t(kCases));
    EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()))
        << ::testing::PrintToString(distances);
}

TEST(BatchReportMade, AGridIsDrawnAsRastersOnTheCoastsAndBorders) {
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "no chromium on this machine (scripts/setup.sh installs it)";
    ScratchDir dir("grid");
    fs::create_directories(dir / "grid");
    // Across the coast of the North Sea and the border of two countries;
    // the transmitter on the grid's middle point, a case of no distance.
    const std::pair<double, double> tx{9.5, 54.5};
    std::string manifest =
        "file,grid_lon_deg,grid_lat_deg,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\n";
    std::vector<std::string> cases;
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 11; ++j) {
            const double lon = 8.0 + 0.3 * i, lat = 53.5 + 0.2 * j;
            char file[32];
            std::snprintf(file, sizeof file, "grid_%02d_%02d.txt", i, j);
            manifest += made_case(dir / "grid", file, {number_text(lon), number_text(lat)}, tx,
                                  {lon, lat}, 0, 0);
            cases.push_back("grid/" + std::string(file));
        }
    }
    write_file(dir / "grid" / "cases.csv", manifest);
    TwoRuns runs = run_twice(dir, cases, browser, "grid");
    ASSERT_EQ(runs.current.size(), cases.size());

    const std::string single = plot(runs.single.dom, "raster-FS");
    const std::string values = plot(runs.compared.dom, "raster-FS");
    const std::string moved = plot(runs.compared.dom, "raster-move-FS");
    ASSERT_FALSE(values.empty());
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(plot(runs.single.dom, "raster-move-FS").empty());
    EXPECT_EQ(marked(single, "cell"), valued(runs.baseline, "FS"));
    EXPECT_EQ(marked(values, "cell"), valued(runs.current, "FS"));
    EXPECT_EQ(marked(moved, "cell"), moves_of(runs.baseline, runs.current, "FS"));
    EXPECT_GT(valued(runs.current, "FS").size(), 100u);
    // The cells stand in 11 columns and 11 rows, as wide as a step of the
    // grid, a kilometre east as long as one north.
    std::set<long> columns, rows;
    double width = 0, height = 0;
    for (std::size_t at = values.find("class=\"cell\""); at != std::string::npos;
         at = values.find("class=\"cell\"", at + 1)) {
        columns.insert(std::lround(attribute(values, at, "x")));
        rows.insert(std::lround(attribute(values, at, "y")));
        width = attribute(values, at, "width") - 0.3;
        height = attribute(values, at, "height") - 0.3;
    }
    EXPECT_EQ(columns.size(), 11u);
    EXPECT_EQ(rows.size(), 11u);
    const double km_east = 0.3 * std::cos(54.5 * 3.14159265358979 / 180), km_north = 0.2;
    EXPECT_NEAR(width / height, km_east / km_north, 0.02);
    // The ground under it: the coast and the border, clipped to the map.
    for (const std::string& svg : {single, values, moved}) {
        EXPECT_NE(svg.find("class=\"coast\" d=\"M"), std::string::npos);
        EXPECT_NE(svg.find("class=\"border\" d=\"M"), std::string::npos);
        EXPECT_NE(svg.find("clip-path=\"url(#"), std::string::npos);
    }
    EXPECT_NE(values.find("class=\"transmitter\""), std::string::npos);
    EXPECT_NE(moved.find("field strength moved by (dB)"), std::string::npos);
    EXPECT_NE(values.find("field strength (dB\xC2\xB5V/m)"), std::string::npos);
    expect_links(runs.compared.dom, dir / "pages", cases);
}

#endif

}  // namespace
}  // namespace fsf::batch
