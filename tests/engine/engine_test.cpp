// The stand-in calculation library, built and loaded by path, called through
// its entry with records composed the way the program composes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "calculation_case.h"
#include "calculation_library.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using fsf::CalculationCase;
using fsf::Field;

// Degrees times this give radians; dividing radians by it gives degrees again, as the bearing
// helper does at its end.
constexpr double kRadian = std::numbers::pi / 180.0;

// Loads the library once, on the first call, and hands out the same entry afterwards. The
// expectation runs on each call, so a failed load is reported by each test that asks for the entry
// and not just by the first.
ZIVIZ_O6_Entry stand_in_entry() {
    // Static, so that the library object outlives this call together with the pointer taken from
    // it. It has to stand before the load result, since static locals are initialised in the order
    // in which control reaches them.
    static fsf::SharedLibrary library = fsf::SharedLibrary::at_path(STAND_IN_LIBRARY);
    static const fsf::Outcome<> loaded = library.load();
    EXPECT_TRUE(loaded) << fsf::reason_of(loaded);
    return library.entry();
}

// What one call leaves behind: the numeric cells and the text record. Flag codes count from 1
// while the string counts from 0, so code 1 is byte 431 and code 27 is byte 457, the last of the
// 27. The record stays empty if no entry was found.
struct Result {
    fsf::LibraryCells cells;
    std::string record;  // the 459 bytes after the call
    std::string flags() const { return record.substr(431, 27); }
    bool info(int n) const { return record[430 + n] == 'T'; }
};

// Runs one case through the entry: the four numeric inputs go into cells of their own, everything
// else travels in the composed text record. The library writes its answers into the same cells and
// the same buffer, so the result is read from both after the call.
Result run(const CalculationCase& c) {
    Result r;
    r.cells.CMODE = c.CMODE;
    r.cells.D_YN = c.D_YN;
    r.cells.B_DIST = c.B_DIST;
    r.cells.PAR4 = c.PAR4;
    std::string buffer = c.compose_intstr();
    // One byte more than the record, to end it as a C string. The length passed below stays 459,
    // so the zero is not counted, and the final substr drops it again.
    buffer.push_back('\0');
    const ZIVIZ_O6_Entry entry = stand_in_entry();
    if (entry == nullptr) return r;
    fsf::call_entry(entry, r.cells, buffer.data(), 459);
    r.record = buffer.substr(0, 459);
    return r;
}

// The 27 flags with "T" at the given codes.
std::string flags_with(std::initializer_list<int> codes) {
    // Codes must lie in 1 to 27, as they index the string directly after subtracting 1. For {1, 3}
    // the result is "T T" followed by 24 blanks.
    std::string flags(27, ' ');
    for (int n : codes) flags[n - 1] = 'T';
    return flags;
}

// Independent references: the haversine form of the great-circle distance.
double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    // The square of half the chord between the two points on a unit sphere. This form keeps its
    // precision at short distances, where the arc cosine form loses digits.
    const double a = std::pow(std::sin((lat2 - lat1) * kRadian / 2), 2) +
                     std::cos(lat1 * kRadian) * std::cos(lat2 * kRadian) *
                         std::pow(std::sin((lon2 - lon1) * kRadian / 2), 2);
    // Twice the arc sine of the half chord is the central angle, and the radius turns it into km.
    // The comparison of D_TXRX to within 1e-6 km can hold only while the library uses the same
    // 6371 km: over 66 km, a radius larger by 0.01 km already shifts the result by about 1e-4 km.
    return 2 * 6371.0 * std::asin(std::sqrt(a));
}

// Initial great-circle direction from the first point to the second, in degrees clockwise from
// north. The arc tangent gives -180 to 180; adding 360 and taking the remainder brings it into 0
// to below 360, so that -90 becomes 270.
double bearing(double lat1, double lon1, double lat2, double lon2) {
    const double y = std::sin((lon2 - lon1) * kRadian) * std::cos(lat2 * kRadian);
    const double x =
        std::cos(lat1 * kRadian) * std::sin(lat2 * kRadian) -
        std::sin(lat1 * kRadian) * std::cos(lat2 * kRadian) * std::cos((lon2 - lon1) * kRadian);
    return std::fmod(std::atan2(y, x) / kRadian + 360.0, 360.0);
}

// Decimal degrees, north and east positive. Latitude comes first here, whereas the text form puts
// longitude first, so the two must not be swapped when converting.
struct LatLon {
    double lat, lon;
};

// "DDDHMMSS" followed by "DDHMMSS", with or without blanks between them.
LatLon parse_position(const std::string& lon, const std::string& lat) {
    // Reads the degrees, skips the hemisphere letter and reads two digits each of minutes and
    // seconds. For "010E3000" with 3 degree digits: 10, then "30" from index 4 and "00" from index
    // 6, giving 10.5. Text without digits in these places makes stoi throw, so callers check for
    // blank positions first.
    const auto angle = [](const std::string& t, std::size_t degree_digits) {
        return std::stoi(t.substr(0, degree_digits)) +
               std::stoi(t.substr(degree_digits + 1, 2)) / 60.0 +
               std::stoi(t.substr(degree_digits + 3, 2)) / 3600.0;
    };
    // Only "W" and, below, "S" turn the sign; any other letter counts as east or north. This
    // parser does not validate, it only reads positions expected to be well formed.
    const double lo = angle(lon, 3) * (lon[3] == 'W' ? -1 : 1);
    const double la = angle(lat, 2) * (lat[2] == 'S' ? -1 : 1);
    return {la, lo};
}

// Splits the 15-character form of the record after the longitude: "010E300050N3000" becomes
// "010E3000" and "50N3000", that is 50.5 north, 10.5 east.
LatLon record_position(const std::string& fifteen) {
    return parse_position(fifteen.substr(0, 8), fifteen.substr(8, 7));
}

// Free space over flat ground: 10 log10(30) + 60 + EIRP - 20 log10(path km).
double free_space(double eirp, double ground_km, double height_difference_m) {
    // The result is in dB above 1 microvolt per metre: 120 dB for volts to microvolts less 60 dB
    // for km to metres leave the 60. The path is the slant one, with the height difference brought
    // from metres to km. With 12.15 dBW over 66 km: 14.77 + 60 + 12.15 - 36.39 = 50.53.
    return 10 * std::log10(30.0) + 60 + eirp -
           20 * std::log10(std::hypot(ground_km, height_difference_m / 1000));
}

// These two must agree with the co-ordinates a default CalculationCase carries, since the expected
// distances and bearings are computed from them and not from the record. The default test checks
// the echoed texts 010E000050N0000 and 010E300050N3000.
const LatLon kTx{50.0, 10.0};
const LatLon kRx{50.5, 10.5};

// A directory path as the program sends it: "\" separators, upper case.
std::string as_sent(const fs::path& dir) {
    // Upper case does not match the real names on a file system that distinguishes case, so the
    // library has to find each part of the path without regard to case.
    std::string text = dir.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return fsf::upper_cased(text);
}

// A drive before a directory's root: where paths have no drives, drive C,
// which names the root; on Windows the directory's own, in lower case.
std::string typed_drive(const fs::path& dir) {
#if defined(_WIN32)
    std::string drive = dir.root_name().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& ch : drive) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return drive;
#else
    (void)dir;
    return "C:";
#endif
}

// The assertion needs a function returning void, and when it fails it leaves only this function:
// the calling test goes on with the border path the case had before.
void set_border_path(CalculationCase& c, const std::string& path) {
    ASSERT_LE(path.size(), 63u) << path;
    c.set(Field::BORDER_PATH, path);
}

// The sample border data reached through a short temporary path: a link
// "data" to engine/data, sent as "\TMP\...\DATA\BORDER".
// The link is removed at the end, never what it points to.
struct SampleLink {
    // Declared before dir, which is initialised from it, and therefore also destroyed after it.
    // The constructor body runs last, when the directory already exists to take the link.
    fsf::test::ScratchDirectory scratch{"engine"};
    fs::path dir = scratch.path();
    SampleLink() { fs::create_directory_symlink(SAMPLE_DATA_DIR, dir / "data"); }
};

#if defined(_WIN32)
// No symbolic links here, and the temporary directory lies too deep for the
// 63 characters of the field: the sample data is reached where it is, by a
// path with its drive.
const fs::path& sample_link() {
    // Callers append "data" and "border" to this path, so the last part of SAMPLE_DATA_DIR has to
    // be a directory named data.
    static const fs::path dir = fs::absolute(fs::path(SAMPLE_DATA_DIR).parent_path());
    return dir;
}
#else
const fs::path& sample_link() {
    // Made on first use and kept until the program ends, so all tests share one link and it still
    // exists when a later test calls the library.
    static const SampleLink link;
    return link.dir;
}
#endif

CalculationCase line_case(std::int32_t cmode) {
    CalculationCase c;
    c.CMODE = cmode;
    c.set(Field::C_TO, "XYZ");
    set_border_path(c, as_sent(sample_link() / "data" / "border"));
    return c;
}

// Reads the sample line directly, past the library's own reader, so that the expected nearest
// point does not depend on the code under test. It relies on the sample file being well formed.
std::vector<LatLon> sample_line() {
    std::ifstream in(fs::path(SAMPLE_DATA_DIR) / "border" / "border.xyz");
    std::vector<LatLon> points;
    std::string line;
    while (std::getline(in, line)) {
        // Only the start of the line is compared with "POINTS"; the count behind it is ignored and
        // every remaining line is taken as a point.
        if (line.empty() || line[0] == '#' || line.rfind("POINTS", 0) == 0) continue;
        std::istringstream words(line);
        std::string lon, lat;
        words >> lon >> lat;
        points.push_back(parse_position(lon, lat));
    }
    return points;
}

// The nearest point of the sample line by brute force along each segment.
LatLon nearest_sample_point(LatLon from, double* km) {
    // The line must have at least one point, as front() on an empty vector is undefined, and at
    // least two for the search below to find anything.
    const auto points = sample_line();
    LatLon best = points.front();
    // Larger than any distance on the sphere, at most about 20015 km, so the first candidate
    // always replaces it.
    double best_km = 1e9;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Both ends of the segment are included, so corners are tried exactly. Between them
        // latitude and longitude are interpolated linearly; on a segment of 40 km the steps are 2
        // m apart, fine enough for the 0.01 km the callers allow.
        for (int k = 0; k <= 20000; ++k) {
            const double t = k / 20000.0;
            const LatLon p{points[i - 1].lat + t * (points[i].lat - points[i - 1].lat),
                           points[i - 1].lon + t * (points[i].lon - points[i - 1].lon)};
            const double d = haversine_km(from.lat, from.lon, p.lat, p.lon);
            if (d < best_km) {
                best_km = d;
                best = p;
            }
        }
    }
    *km = best_km;
    return best;
}

// The reference run for the whole output: distance, field strength, margin, flags and each area of
// the record. Later tests change one thing and compare with what is established here.
TEST(StandIn, DefaultCaseCalculatesDistanceFieldStrengthAndMargin) {
    const CalculationCase c;
    const std::string sent = c.compose_intstr();
    const Result r = run(c);
    EXPECT_EQ(r.cells.ERR_VALUE, 0);
    const double d = haversine_km(kTx.lat, kTx.lon, kRx.lat, kRx.lon);
    // A plain number beside the exact comparison, so that a mistake made alike in the helper and
    // the library would still show.
    EXPECT_NEAR(r.cells.D_TXRX, 66.0, 1.0);
    EXPECT_NEAR(r.cells.D_TXRX, d, 1e-6);
    // 10 dBW ERP, both antennas 10 m above flat ground at sea level.
    EXPECT_NEAR(r.cells.FS, free_space(10 + 2.15, d, 0), 0.01);
    EXPECT_FLOAT_EQ(r.cells.PERMFS, 20.0f);
    // The margin is permissible less calculated field strength, here about 20 - 50.5 = -30.5 dB.
    // Added to the 10 dBW sent, it gives a permissible power of about -20.5 dBW.
    EXPECT_NEAR(r.cells.PROTM, r.cells.PERMFS - r.cells.FS, 1e-4);
    EXPECT_NEAR(r.cells.PRT, 10 + r.cells.PROTM, 1e-4);
    EXPECT_EQ(r.flags(), flags_with({1, 3}));
    EXPECT_EQ(r.cells.H_TX_TDB, 0);
    EXPECT_FLOAT_EQ(r.cells.HEFF, 10.0f);
    // The output area: version, no line point, the co-ordinates echoed; the
    // fields and the unread positions as sent.
    EXPECT_EQ(r.record.substr(374, 6), "SI1.00");
    EXPECT_EQ(r.record.substr(386, 15), std::string(15, ' '));
    EXPECT_EQ(r.record.substr(401, 15), "010E000050N0000");
    EXPECT_EQ(r.record.substr(416, 15), "010E300050N3000");
    // The areas follow one another without gaps: fields as sent in 0 to 373, version in 374 to
    // 379, six untouched bytes in 380 to 385, line point from 386, Tx from 401, Rx from 416, flags
    // in 431 to 457 and one blank at 458. Moving one of them means changing the offsets throughout
    // these tests.
    EXPECT_EQ(r.record.substr(0, 374), sent.substr(0, 374));
    EXPECT_EQ(r.record.substr(380, 6), sent.substr(380, 6));
    EXPECT_EQ(r.record[458], ' ');
}

struct ModeRow {
    std::int32_t cmode;
    float permfs;
};

// Covers each mode from -8 to 9; the neighbours -9 and 10 are refused with error 1024 in the fault
// test.
TEST(StandIn, PermissibleFieldStrengthOfEveryMode) {
    // The Ep of the mode captions; the documented values for the others.
    const std::vector<ModeRow> rows = {
        {9, 37}, {8, 18},  {7, 20},  {6, 42},  {5, 38},  {4, 32},  {3, 32},  {2, 32},  {1, 32},
        {0, 20}, {-1, 20}, {-2, 19}, {-3, 12}, {-4, 32}, {-5, 52}, {-6, 25}, {-7, 18}, {-8, 37},
    };
    for (const auto& row : rows) {
        // Negative modes calculate to a line and fail without line data, so they start from the
        // line case. The others use the receiver of the default record.
        CalculationCase c = row.cmode < 0 ? line_case(row.cmode) : CalculationCase();
        c.CMODE = row.cmode;
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, 0) << row.cmode;
        EXPECT_FLOAT_EQ(r.cells.PERMFS, row.permfs) << row.cmode;
        // Line modes leave their result in FS_LINE, the rest in FS, and the margin has to follow
        // from the one that was used.
        const float fs = row.cmode < 0 ? r.cells.FS_LINE : r.cells.FS;
        EXPECT_NEAR(r.cells.PROTM, row.permfs - fs, 1e-4) << row.cmode;
    }
}

// Compares the library's nearest point with the brute-force search in three ways: by distance, by
// direction and by the position written as text into the record.
TEST(StandIn, LineModeFindsTheNearestPointOfTheSampleLine) {
    const Result r = run(line_case(-1));
    ASSERT_EQ(r.cells.ERR_VALUE, 0);
    double expected_km = 0;
    const LatLon expected = nearest_sample_point(kTx, &expected_km);
    EXPECT_NEAR(r.cells.BORDIS, expected_km, 0.01);
    // Wide limits that do not come from the search helper, so that a misread sample file cannot
    // satisfy both sides. The upper one is also what lets a 40 km service area reach the line in
    // the last test.
    EXPECT_GT(r.cells.BORDIS, 20.0);
    EXPECT_LT(r.cells.BORDIS, 35.0);
    EXPECT_NEAR(r.cells.BORDIR, bearing(kTx.lat, kTx.lon, expected.lat, expected.lon), 0.1);

    const std::string point = r.record.substr(386, 15);
    // Has to stop the test here, because parsing a blank position would throw instead of reporting
    // a failed comparison.
    ASSERT_NE(point, std::string(15, ' '));
    const LatLon shown = record_position(point);
    // Whole seconds: within about 30 m of the exact point.
    EXPECT_NEAR(haversine_km(shown.lat, shown.lon, expected.lat, expected.lon), 0, 0.05);
    EXPECT_NEAR(haversine_km(kTx.lat, kTx.lon, shown.lat, shown.lon), r.cells.BORDIS, 0.05);

    // Mode -1 calculates to a receiver 10 m above the line; Tx is 10 m high.
    EXPECT_NEAR(r.cells.FS_LINE, free_space(12.15, r.cells.BORDIS, 0), 0.01);
    EXPECT_NEAR(r.cells.PROTM, r.cells.PERMFS - r.cells.FS_LINE, 1e-4);
    // Flag 3 of the default case is absent: it goes with a receiver whose site height is not
    // given, and a line mode uses no receiver from the record.
    EXPECT_EQ(r.flags(), flags_with({1}));
    EXPECT_EQ(r.cells.H_TX_TDB, 0);
    EXPECT_FLOAT_EQ(r.cells.HEFF, 10.0f);
    EXPECT_FLOAT_EQ(r.cells.DH, 0.0f);
    EXPECT_FLOAT_EQ(r.cells.CDH, 0.0f);
    EXPECT_EQ(r.record.substr(401, 15), "010E000050N0000");
    EXPECT_DOUBLE_EQ(r.cells.FS, 0.0);
}

TEST(StandIn, OtherLineModesCalculateToThreeMetres) {
    const Result r = run(line_case(-2));
    ASSERT_EQ(r.cells.ERR_VALUE, 0);
    EXPECT_NEAR(r.cells.FS_LINE, free_space(12.15, r.cells.BORDIS, 10 - 3), 0.01);
}

// One choice of border distance: the B_DIST cell, the text of I_MCR, the km expected beyond the
// line itself, and the expected flags and error value.
struct DistanceRow {
    std::int32_t b_dist;
    std::string i_mcr;
    double beyond_km;
    std::string flags;
    std::int32_t error = 0;
};

TEST(StandIn, BorderDistanceSelectsLineXKmLineOrCrossBorderRange) {
    const Result on_line = run(line_case(-1));
    ASSERT_EQ(on_line.cells.ERR_VALUE, 0);
    // Zero or a positive B_DIST is taken as km beyond the line; a negative one takes the
    // cross-border range, from I_MCR if that is filled and otherwise 15 km for this case. Flag 24
    // marks the input range, and "000" raises it too: a zero that was typed counts as given,
    // unlike a blank.
    const std::vector<DistanceRow> rows = {
        {0, "", 0, flags_with({1})},         {25, "", 25, flags_with({1})},
        {999, "", 0, flags_with({}), 1000},  // the 999-km line lies beyond 1000 km
        {-1, "", 15, flags_with({1})},       {-7, "030", 30, flags_with({1, 24})},
        {-1, "000", 0, flags_with({1, 24})},
    };
    for (const auto& row : rows) {
        CalculationCase c = line_case(-1);
        c.B_DIST = row.b_dist;
        c.set(Field::I_MCR, row.i_mcr);
        const Result r = run(c);
        // Asserts, because the comparisons below mean nothing once the error value is not the
        // expected one.
        ASSERT_EQ(r.cells.ERR_VALUE, row.error) << row.b_dist;
        if (row.error != 0) {
            EXPECT_EQ(r.flags(), row.flags) << row.b_dist;
            EXPECT_EQ(r.record.substr(386, 15), std::string(15, ' ')) << row.b_dist;
            // With an error there is no line point and no distance to compare; the blank position
            // could not be parsed either.
            continue;
        }
        // The point on the X-km line lies on the same great circle, further out from Tx. So the
        // distance grows by exactly the km beyond and the bearing stays the same.
        EXPECT_NEAR(r.cells.BORDIS, on_line.cells.BORDIS + row.beyond_km, 1e-6) << row.b_dist;
        EXPECT_NEAR(r.cells.BORDIR, on_line.cells.BORDIR, 1e-9) << row.b_dist;
        const LatLon shown = record_position(r.record.substr(386, 15));
        EXPECT_NEAR(haversine_km(kTx.lat, kTx.lon, shown.lat, shown.lon), r.cells.BORDIS, 0.05)
            << row.b_dist;
        EXPECT_NEAR(r.cells.FS_LINE, free_space(12.15, r.cells.BORDIS, 0), 0.01) << row.b_dist;
        EXPECT_EQ(r.flags(), row.flags) << row.b_dist;
    }
}

TEST(StandIn, BorderPathIsReadWithBackslashesAndWithoutRegardToCase) {
    const fs::path data = sample_link() / "data" / "border";
    // Five spellings of one directory: as sent, with a trailing separator, with a drive, in the
    // native form of the platform, and with "." and ".." parts in mixed case. All have to lead to
    // the same line file.
    const std::vector<std::string> paths = {
        as_sent(data),
        as_sent(data) + "\\",
        typed_drive(data) + as_sent(fs::path("/") / data.relative_path()),
        data.string(),
        as_sent(sample_link()) + "\\DATA\\.\\..\\Data\\BORDER",
    };
    for (const auto& path : paths) {
        CalculationCase c = line_case(-1);
        set_border_path(c, path);
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, 0) << path;
        EXPECT_GT(r.cells.BORDIS, 0) << path;
    }
}

struct MissingRow {
    std::string what;
    std::string c_to;
    // Because empty means the sample directory here, the row for a blank directory passes a single
    // space instead.
    std::string border_path;  // empty: the sample directory
};

TEST(StandIn, MissingLineGivesInformation19AndError1026) {
    // Unknown names, names that would lead out of the directory and unusable directories all end
    // in the same error. The row with C:\BORDER relies on no such directory existing where the
    // test runs. The zero byte is added as a string of length 1, since a literal would end at it.
    const std::vector<MissingRow> rows = {
        {"unknown country code", "QQQ", ""},
        {"blank country code", "", ""},
        {"code naming a parent directory", "..", ""},
        {"code with a separator", "X/Y", ""},
        {"missing directory", "XYZ", as_sent(sample_link()) + "\\NOWHERE"},
        {"default directory on drive C", "XYZ", "C:\\BORDER"},
        {"blank directory", "XYZ", " "},
        {"zero byte in the directory", "XYZ",
         (sample_link() / "data").string() + std::string(1, '\0') + "x/border"},
    };
    for (const auto& row : rows) {
        CalculationCase c = line_case(-1);
        c.set(Field::C_TO, row.c_to);
        // Otherwise the path set by line_case stays, so that only the country code is at fault.
        if (!row.border_path.empty()) set_border_path(c, row.border_path);
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, 1026) << row.what;
        EXPECT_EQ(r.flags(), flags_with({19})) << row.what;
        EXPECT_EQ(r.record.substr(386, 15), std::string(15, ' ')) << row.what;
        EXPECT_FLOAT_EQ(r.cells.FS_LINE, 0) << row.what;
    }
}

struct FileRow {
    std::string what;
    std::string content;
    std::int32_t error;
};

// 1027 stands for a file whose size, header or number of lines is wrong, 1028 for a point line
// that cannot be read as a position.
TEST(StandIn, MalformedLineFilesGive1027Or1028) {
    const std::string two = "010E0500 50N1400\n010E1500 50N1600\n";
    // The first row shows what a valid file may contain: comments, empty lines, CRLF, tabs and
    // blanks around the words. The last appends 1048576 "#" characters, which would pass as a
    // comment line, so only the size of the file can make it fail.
    const std::vector<FileRow> rows = {
        {"well formed, comments and CRLF",
         "# a line\r\n\r\nPOINTS 2\r\n# between\r\n" + std::string("010E0500 50N1400\r\n") +
             "  010E1500\t50N1600  \r\n",
         0},
        {"empty file", "", 1027},
        {"only comments", "# nothing\n", 1027},
        {"no header", two, 1027},
        {"header without count", "POINTS\n" + two, 1027},
        {"count not a number", "POINTS two\n" + two, 1027},
        {"count of one", "POINTS 1\n010E0500 50N1400\n", 1027},
        {"count too large", "POINTS 10001\n" + two, 1027},
        {"fewer points than counted", "POINTS 3\n" + two, 1027},
        {"more points than counted", "POINTS 1\n" + two, 1027},
        {"extra line after the points", "POINTS 2\n" + two + "END\n", 1027},
        {"wrong hemisphere letter", "POINTS 2\n010X0500 50N1400\n010E1500 50N1600\n", 1028},
        {"minutes above 60", "POINTS 2\n010E0500 50N6100\n010E1500 50N1600\n", 1028},
        {"latitude above 90", "POINTS 2\n010E0500 91N0000\n010E1500 50N1600\n", 1028},
        {"one word", "POINTS 2\n010E050050N1400\n010E1500 50N1600\n", 1028},
        {"three words", "POINTS 2\n010E0500 50N1400 7\n010E1500 50N1600\n", 1028},
        {"short longitude", "POINTS 2\n10E0500 50N1400\n010E1500 50N1600\n", 1028},
        {"file too large", "POINTS 2\n" + two + std::string(1 << 20, '#'), 1027},
    };
    for (const auto& row : rows) {
        // A new directory for each row, so no file of an earlier row can be found.
        const fsf::test::ScratchDirectory scratch("engine");
        const fs::path dir = scratch.path();
        fs::create_directory(dir / "Lines");
        // Binary mode keeps the line ends exactly as the row gives them on every platform. The
        // stream is a temporary, closed at the end of this statement, so the file is complete
        // before the library reads it. The mixed-case names differ from the upper-case path sent.
        std::ofstream(dir / "Lines" / "Border.Abc", std::ios::binary) << row.content;
        CalculationCase c = line_case(-1);
        c.set(Field::C_TO, "abc");  // the program sends it upper-cased
        set_border_path(c, as_sent(dir / "lines"));
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, row.error) << row.what;
        // Flag 19 goes with both errors and must be absent for the well-formed file.
        EXPECT_EQ(r.info(19), row.error != 0) << row.what;
    }
}

// A single fault applied to a case that is otherwise valid. Rows about the border distance or
// range set line_mode, as they are run with a line case.
struct ErrorRow {
    std::string what;
    std::function<void(CalculationCase&)> fault;
    std::int32_t error;
    bool line_mode = false;
};

TEST(StandIn, EachFaultOfTheRecordGivesItsErrorValue) {
    using C = CalculationCase;
    // Tx and Rx share some error values, such as 1021 for co-ordinates and 1002 for site heights,
    // and have separate ones elsewhere, such as 1008 and 1015 for azimuths. A signed zero is a
    // fault of form: the range "-00" is refused although "000" is accepted. The last row spans
    // about 1279 km.
    const std::vector<ErrorRow> rows = {
        {"Tx longitude letter", [](C& c) { c.set(Field::TX_COORD, "010X000050N0000"); }, 1021},
        {"Rx seconds", [](C& c) { c.set(Field::RX_COORD, "010E300050N30a0"); }, 1021},
        {"Tx latitude 95", [](C& c) { c.set(Field::TX_COORD, "010E000095N0000"); }, 1021},
        {"Rx longitude 181", [](C& c) { c.set(Field::RX_COORD, "181E000050N0000"); }, 1021},
        {"Tx longitude cleared", [](C& c) { c.set(Field::TX_COORD, "   E000050N0000"); }, 1021},
        {"latitude letter", [](C& c) { c.set(Field::TX_COORD, "010E000050X0000"); }, 1021},
        {"mode 10", [](C& c) { c.CMODE = 10; }, 1024},
        {"mode -9", [](C& c) { c.CMODE = -9; }, 1024},
        {"Tx frequency 0", [](C& c) { c.set(Field::TX_F, "00000.00000"); }, 1022},
        {"Tx unit letter", [](C& c) { c.set(Field::TX_FE, "X"); }, 1022},
        {"Tx frequency above 100 GHz",
         [](C& c) {
             // With the unit G the digits 147.77 mean GHz and pass the limit of 100 GHz.
             c.set(Field::TX_FE, "G");
             c.set(Field::TX_F, "00147.77000");
         },
         1022},
        {"Rx frequency two points", [](C& c) { c.set(Field::RX_F, "0014..77000"); }, 1023},
        {"Rx unit letter", [](C& c) { c.set(Field::RX_FE, " "); }, 1023},
        {"Tx site height 9000", [](C& c) { c.set(Field::H_TX, "9000"); }, 1002},
        {"Rx site height 12a", [](C& c) { c.set(Field::H_RX, " 12a"); }, 1002},
        {"Tx site height -101", [](C& c) { c.set(Field::H_TX, "-101"); }, 1002},
        {"Tx antenna height blank", [](C& c) { c.set(Field::TX_HANT, ""); }, 1005},
        {"Rx antenna height -5", [](C& c) { c.set(Field::RX_HANT, "  -5"); }, 1005},
        {"Tx elevation 95", [](C& c) { c.set(Field::TX_EL, "095.0"); }, 1006},
        {"Rx elevation two points", [](C& c) { c.set(Field::RX_EL, "-00.."); }, 1016},
        {"Tx type code of 6", [](C& c) { c.set(Field::TX_ATH, "000ND0"); }, 1007},
        {"Rx type code blank", [](C& c) { c.set(Field::RX_ATV, ""); }, 1007},
        {"Tx azimuth 361", [](C& c) { c.set(Field::TX_AZ, "361.0"); }, 1008},
        {"Rx azimuth negative", [](C& c) { c.set(Field::RX_AZ, "-00.."); }, 1015},
        {"Tx type letter", [](C& c) { c.set(Field::TX_EI, "X"); }, 1009},
        {"Rx type letter", [](C& c) { c.set(Field::RX_EI, " "); }, 1017},
        {"power 200 dBW", [](C& c) { c.set(Field::TX_P, "0200.0"); }, 1010},
        {"power two points", [](C& c) { c.set(Field::TX_P, "-00..0"); }, 1010},
        {"gain 99.9 dB", [](C& c) { c.set(Field::RX_GA, "99.9"); }, 1018},
        {"Tx service area negative", [](C& c) { c.set(Field::TX_SA, "-0000"); }, 1011},
        {"Rx service area letter", [](C& c) { c.set(Field::RX_SA, "    a"); }, 1032},
        {"sea distance 1a2", [](C& c) { c.set(Field::DSEA_I, "  1a2"); }, 1029},
        {"depolarization loss -3", [](C& c) { c.set(Field::DP_L, "-03."); }, 1003},
        {"permissible field strength 1..5", [](C& c) { c.set(Field::I_PFS, "1..5"); }, 1019},
        {"correction factor -0", [](C& c) { c.set(Field::I_CFD, "-0"); }, 1004},
        {"correction factor 99", [](C& c) { c.set(Field::I_CFD, "99"); }, 1004},
        {"cross-border range -00", [](C& c) { c.set(Field::I_MCR, "-00"); }, 1031, true},
        {"border distance 1000", [](C& c) { c.B_DIST = 1000; }, 1025, true},
        {"distance above 1000 km", [](C& c) { c.set(Field::RX_COORD, "020E000060N0000"); }, 1000},
    };
    // Both starting cases must succeed unchanged; only then does an error value below come from
    // the fault of its row.
    ASSERT_EQ(run(CalculationCase()).cells.ERR_VALUE, 0);
    ASSERT_EQ(run(line_case(-1)).cells.ERR_VALUE, 0);
    for (const auto& row : rows) {
        CalculationCase c = row.line_mode ? line_case(-1) : CalculationCase();
        row.fault(c);
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, row.error) << row.what;
        // On an error the results stay 0, while the version is still written into the record.
        EXPECT_FLOAT_EQ(r.cells.FS, 0) << row.what;
        EXPECT_FLOAT_EQ(r.cells.PERMFS, 0) << row.what;
        EXPECT_EQ(r.record.substr(374, 6), "SI1.00") << row.what;
    }
}

// Each case carries two faults, and the error value tells which check comes first: co-ordinates
// before mode, mode before frequency, site height before correction factor, sea distance before
// depolarization loss. The order of the set calls does not matter, as the record is composed only
// when the case runs.
TEST(StandIn, TheFirstFaultInCheckOrderDecides) {
    CalculationCase c;
    c.set(Field::TX_COORD, "010X000050N0000");
    c.CMODE = 10;
    EXPECT_EQ(run(c).cells.ERR_VALUE, 1021);
    // Starts again from a valid case, so that the faults of the previous pair do not remain.
    c = CalculationCase();
    c.CMODE = 10;
    c.set(Field::TX_F, "");
    c.set(Field::TX_F, "x");
    EXPECT_EQ(run(c).cells.ERR_VALUE, 1024);
    c = CalculationCase();
    c.set(Field::H_TX, "9000");
    c.set(Field::I_CFD, "-0");
    EXPECT_EQ(run(c).cells.ERR_VALUE, 1002);
    c = CalculationCase();
    c.set(Field::DP_L, "-03.");
    c.set(Field::DSEA_I, "  1a2");
    EXPECT_EQ(run(c).cells.ERR_VALUE, 1029);
}

// Any length below 459 has to be refused before anything is written, from one byte short (458)
// down to zero and a negative value.
TEST(StandIn, ShortRecordGives3000AndLeavesTheBufferAlone) {
    for (const std::int32_t length : {400, 458, 0, -1}) {
        fsf::LibraryCells cells;
        std::string buffer = CalculationCase().compose_intstr();
        // Fills the output area with lower-case letters. What the library writes there consists of
        // capitals, digits, points and blanks, so even a single written byte would differ from the
        // copy taken before the call.
        for (std::size_t i = 374; i < 459; ++i) buffer[i] = static_cast<char>('a' + i % 26);
        buffer.push_back('\0');
        const std::string before = buffer;
        const ZIVIZ_O6_Entry entry = stand_in_entry();
        ASSERT_NE(entry, nullptr);
        // Called directly because run() always passes 459. The buffer itself has its full size;
        // only the length given is short.
        fsf::call_entry(entry, cells, buffer.data(), length);
        EXPECT_EQ(cells.ERR_VALUE, 3000) << length;
        EXPECT_EQ(buffer, before) << length;
        EXPECT_EQ(buffer.substr(400, 59), before.substr(400, 59)) << length;
        EXPECT_DOUBLE_EQ(cells.D_TXRX, 0) << length;
        EXPECT_FLOAT_EQ(cells.FS, 0) << length;
    }
}

// One change to the default case and its expected effect. An empty optional means that the value
// is not compared for that row, which differs from an expected 0.
struct InfoRow {
    std::string what;
    std::function<void(CalculationCase&)> change;
    std::string flags;
    std::optional<float> permfs;
    std::optional<float> fs_change;  // against the default case
};

// Each row succeeds with error 0; the flags tell which input or assumption the library used, and
// the two optional values how the result moved against the default run.
TEST(StandIn, InformationFlagsAndWhatTheyChange) {
    using C = CalculationCase;
    const Result base = run(CalculationCase());
    const float fs = base.cells.FS;
    // The permissible field strength of the unchanged case; rows that raise it add their
    // correction in dB to this value.
    const float reference = 20.0f;
    // In MHz, from the Rx frequency a row sets and the Tx frequency of the default case: 2.23. The
    // expected correction is 20 log10(2.23 / 0.025), about 39 dB, so PERMFS becomes about 59.
    // Beyond 10 MHz a fixed 82 dB applies.
    const double difference = 150.0 - 147.77;
    const std::vector<InfoRow> rows = {
        {"Tx site height given",
         [](C& c) { c.set(Field::H_TX, " 100"); },
         flags_with({2, 3}),
         {},
         static_cast<float>(free_space(12.15, base.cells.D_TXRX, 100) - fs)},
        {"Tx site height 0", [](C& c) { c.set(Field::H_TX, "   0"); }, flags_with({3}), {}, 0.0f},
        {"Rx site height given",
         [](C& c) { c.set(Field::H_RX, "  50"); },
         flags_with({1, 4}),
         {},
         {}},
        {"below 1 km",
         [](C& c) { c.set(Field::RX_COORD, "010E003050N0000"); },
         flags_with({1, 3, 5}),
         {},
         {}},
        {"distance 0",
         [](C& c) { c.set(Field::RX_COORD, "010E000050N0000"); },
         flags_with({1, 3, 20}),
         {},
         999.9f - fs},
        {"overlapping service areas",
         [](C& c) {
             // Together 70 km, more than the 66 km between the stations, so no path is left and
             // the field strength becomes 999.9. The next row sets only 30 km and leaves a path of
             // 36 km.
             c.set(Field::TX_SA, "00040");
             c.set(Field::RX_SA, "00030");
         },
         flags_with({1, 3, 20}),
         {},
         999.9f - fs},
        {"service areas shorten the path",
         [](C& c) { c.set(Field::TX_SA, "00030"); },
         flags_with({1, 3}),
         {},
         static_cast<float>(free_space(12.15, base.cells.D_TXRX - 30, 0) - fs)},
        {"input permissible field strength", [](C& c) { c.set(Field::I_PFS, " 45.5"); },
         flags_with({1, 3, 21}), 45.5f, 0.0f},
        {"input correction factor",
         [](C& c) { c.set(Field::I_CFD, "12"); },
         flags_with({1, 3, 22}),
         reference + 12,
         {}},
        {"frequency difference",
         [](C& c) { c.set(Field::RX_F, "00150.00000"); },
         flags_with({1, 3}),
         static_cast<float>(reference + 20 * std::log10(difference / 0.025)),
         {}},
        {"frequency difference beyond 10 MHz",
         [](C& c) { c.set(Field::RX_F, "00200.00000"); },
         flags_with({1, 3, 23}),
         reference + 82,
         {}},
        {"frequency outside the table",
         [](C& c) {
             // Both frequencies move together, so there is no frequency difference to add a
             // correction or flag 23, and only flag 18 is new.
             c.set(Field::TX_F, "00010.00000");
             c.set(Field::RX_F, "00010.00000");
         },
         flags_with({1, 3, 18}), 0.0f, 0.0f},
        {"sea distance longer than the path",
         [](C& c) { c.set(Field::DSEA_I, "00100"); },
         flags_with({1, 3, 16}),
         {},
         0.0f},
        {"sea distance blank",
         [](C& c) { c.set(Field::DSEA_I, ""); },
         flags_with({1, 3}),
         {},
         0.0f},
        {"EIRP", [](C& c) { c.set(Field::TX_EI, "I"); }, flags_with({1, 3}), {}, -2.15f},
        {"depolarization loss",
         [](C& c) { c.set(Field::DP_L, "03.0"); },
         flags_with({1, 3}),
         {},
         -3.0f},
        {"Tx type 999XX99", [](C& c) { c.set(Field::TX_ATV, "999XX99"); }, flags_with({26}), 0.0f,
         -fs},
        {"Rx type 999xx99", [](C& c) { c.set(Field::RX_ATH, "999xx99"); }, flags_with({27}), 0.0f,
         -fs},
    };
    for (const auto& row : rows) {
        CalculationCase c;
        row.change(c);
        const Result r = run(c);
        EXPECT_EQ(r.cells.ERR_VALUE, 0) << row.what;
        EXPECT_EQ(r.flags(), row.flags) << row.what;
        // Tests whether a value is present and not whether it is non-zero, so rows expecting 0 are
        // compared as well.
        if (row.permfs) {
            EXPECT_NEAR(r.cells.PERMFS, *row.permfs, 1e-3) << row.what;
        }
        if (row.fs_change) {
            EXPECT_NEAR(r.cells.FS - fs, *row.fs_change, 1e-3) << row.what;
        }
    }
}

// Without a table entry the permissible power is set to 0 instead of being power plus margin, and
// the cross-border range asked for by B_DIST -1 is 0 km instead of the usual 15. The distance
// therefore equals that to the line itself.
TEST(StandIn, FrequencyOutsideTheTableSetsReferencePowerAndRangeToZero) {
    CalculationCase c = line_case(-1);
    c.set(Field::TX_F, "00010.00000");
    c.B_DIST = -1;
    const Result line = run(c);
    const Result on_line = run(line_case(-1));
    EXPECT_EQ(line.cells.ERR_VALUE, 0);
    EXPECT_TRUE(line.info(18));
    EXPECT_FLOAT_EQ(line.cells.PERMFS, 0);
    EXPECT_FLOAT_EQ(line.cells.PRT, 0);
    EXPECT_NEAR(line.cells.BORDIS, on_line.cells.BORDIS, 1e-9);  // range 0 km
}

// A path of length 0 has no free-space value, as its logarithm is unbounded, so 999.9 is given in
// its place and flag 20 is set. This is a valid result, with error value 0.
TEST(StandIn, TxOnTheLineOrWithinItsServiceAreaGives999_9) {
    CalculationCase c = line_case(-1);
    c.set(Field::TX_COORD, "010E050050N1400");  // a corner of the sample line
    Result r = run(c);
    EXPECT_EQ(r.cells.ERR_VALUE, 0);
    EXPECT_EQ(r.flags(), flags_with({1, 20}));
    EXPECT_FLOAT_EQ(r.cells.FS_LINE, 999.9f);
    EXPECT_EQ(r.record.substr(386, 15), "010E050050N1400");

    c = line_case(-1);
    // The service area of 40 km reaches past the line, which lies less than 35 km away. BORDIS
    // still reports the true distance; only the field strength treats the path as used up.
    c.set(Field::TX_SA, "00040");
    r = run(c);
    EXPECT_EQ(r.flags(), flags_with({1, 20}));
    EXPECT_FLOAT_EQ(r.cells.FS_LINE, 999.9f);
    EXPECT_GT(r.cells.BORDIS, 0);
}

}  // namespace
