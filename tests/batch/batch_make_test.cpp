// `fieldstrength-batch make`: cases made from a template through the boxes'
// own checks, their list in cases.csv, and the batch running exactly them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "batch_inputs.h"
#include "batch_test_support.h"
#include "case_manifest.h"
#include "named_control.h"
#include "previous_input.h"

namespace fsf::batch {
namespace {

namespace fs = std::filesystem;
using test::csv_records;
using test::file_bytes;
using test::ProgramRun;
using test::run_program;
using test::ScratchDir;
using test::write_case;
using test::write_file;
using Rows = std::vector<std::map<std::string, std::string>>;

// The transmitter at 10 E 50 N, every other field at its start-up default
// but for a power and a site height that the varied cases must not carry
// over.
CalculationCase template_case() {
    // Both texts fill the width of their fields, six characters for the power and four for the
    // height. The checks on the stored record below compare these positions character by
    // character.
    CalculationCase c;
    c.set(Field::TX_P, "0020.0");
    c.set(Field::H_TX, "  50");
    return c;
}

// One call of `make`: how the program ended, and the directory it was told to fill. After a
// refusal that directory need not exist, so a test looks at `run.status` before it reads anything
// under `dir`.
struct Made {
    ProgramRun run;
    fs::path dir;
};

// Writes the template, runs `make` on it and hands back the result without judging it, since
// several tests expect a refusal. The template lies beside the output directory, not in it, so it
// doesn't count among the files made. A test that makes two full directories in one scratch
// directory must give each its own `out`, because `make` refuses a directory that holds files.
Made make(const ScratchDir& scratch, const std::vector<std::string>& options,
          const std::string& out = "made") {
    write_case(scratch / "template.txt", template_case());
    std::vector<std::string> arguments{"make", (scratch / "template.txt").string(), "-o",
                                       (scratch / out).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return {run_program(arguments, scratch.path()), scratch / out};
}

// One map for each case, keyed by the column names of the header line; the header itself is not
// counted as a row.
Rows manifest(const fs::path& dir) { return csv_records(file_bytes(dir / "cases.csv")); }

// Cuts at the line feed and keeps everything before it. A carriage return would stay in the text,
// so comparing a header with this also checks that the line ends in a bare line feed.
std::string first_line(const fs::path& file) {
    const std::string bytes = file_bytes(file);
    return bytes.substr(0, bytes.find('\n'));
}

// ASSERT_TRUE can't be used in a function that returns a value. A file that can't be read is
// therefore recorded as a failure, and an empty input goes back so that the caller's comparisons
// can still run.
StoredInput stored(const fs::path& file) {
    Outcome<StoredInput> read = read_stored_input(file_bytes(file));
    EXPECT_TRUE(read) << file << ": " << (read ? "" : reason_of(read));
    return read ? *read : StoredInput{};
}

// An empty cell makes `std::stod` throw, which fails the test instead of passing as 0.
double number(const std::string& text) { return std::stod(text); }

TEST(BatchMake, ASweepOfFiftyDistancesGivesTheLibraryThoseDistances) {
    ScratchDir dir("make_sweep");
    // Both ends of the range count: 2, 4, ... 100 are 50 distances.
    Made made = make(dir, {"--along", "30", "--distance", "2..100:2"});
    ASSERT_EQ(made.run.status, 0) << made.run.err;
    const Rows listed = manifest(made.dir);
    ASSERT_EQ(listed.size(), 50u);
    std::map<std::string, double> asked;
    for (const auto& row : listed) {
        // Keyed by file name, because the results of the batch are matched to the distances asked
        // for by that name further down.
        asked[row.at("file")] = number(row.at("along_km"));
        // Whole seconds of arc move the receiver by some 30 m at most.
        EXPECT_NEAR(number(row.at("distance_km")), number(row.at("along_km")), 0.05);
        // A shift of 30 m turns the bearing more the nearer the receiver is: at 2 km it can be
        // about 0.9 degrees, at 10 km about 0.17. The tolerance of 0.3 degrees therefore holds
        // only from 10 km on.
        if (number(row.at("along_km")) >= 10) {
            EXPECT_NEAR(number(row.at("bearing_deg")), 30, 0.3) << row.at("file");
        }
    }
    // The map is ordered by file name, so its two ends are the first and the last case by name: 2
    // km and 100 km add up to 102.
    EXPECT_EQ(asked.begin()->second + std::prev(asked.end())->second, 102);

    // The results go beside the made directory, so that the input directory holds nothing but what
    // `make` put there.
    ProgramRun batch = run_program(
        {made.dir.string(), "--library", STAND_IN_LIBRARY, "-o", (dir / "results.csv").string()},
        dir.path());
    ASSERT_EQ(batch.status, 0) << batch.err;
    const Rows results = csv_records(file_bytes(dir / "results.csv"));
    // The list beside the cases is none of them.
    ASSERT_EQ(results.size(), 50u);
    for (const auto& row : results) {
        // The name is asserted before it is looked up, since `operator[]` would quietly insert a
        // distance of 0 for a name that is not in the map.
        ASSERT_TRUE(asked.count(row.at("relative"))) << row.at("relative");
        // The library shows its distance to a tenth of a kilometre.
        EXPECT_NEAR(number(row.at("D_TXRX")), asked[row.at("relative")], 0.1) << row.at("relative");
    }
}

// What a box of a fresh form holds in its field after `value` is typed in,
// by the box's own check.
void typed(CalculationCase& c, DataForm form, const std::string& box, const std::string& value) {
    // The check is bound to `c` and to the messages, so setting the text of the box is what writes
    // the field. A value passed here must be one that the box takes without a message; otherwise
    // the expected case would be built on a refused value.
    RecordingMessages messages;
    MemoryBox b(box_check(form, fsf::test::named(box), c, messages));
    b.set_text(value);
    EXPECT_TRUE(messages.texts.empty()) << box << " " << value;
}

TEST(BatchMake, VariedBoxesHoldEachValueAsTheBoxWritesIt) {
    ScratchDir dir("make_vary");
    // The values multiply to 3 x 2 x 2 x 1 x 2 = 24 cases. The list for H_TX starts with a comma,
    // which makes its first value the empty text.
    Made made = make(dir, {"--vary", "TX_P=5,12.5,-3", "--vary", "In_4.LAT_D=7,45", "--vary",
                           "H_TX=,120", "--vary", "In_2.E_W=w", "--vary", "CMODE=0,7"});
    ASSERT_EQ(made.run.status, 0) << made.run.err;
    // Each varied box has a column under the name it was given on the command line, with or
    // without its form, even E_W with its single value. The receiver's position, distance and
    // bearing follow.
    EXPECT_EQ(first_line(made.dir / "cases.csv"),
              "file,TX_P,In_4.LAT_D,H_TX,In_2.E_W,CMODE,rx_lon_deg,rx_lat_deg,distance_km,"
              "bearing_deg");
    const Rows listed = manifest(made.dir);
    ASSERT_EQ(listed.size(), 24u);
    std::set<std::string> combinations;
    for (const auto& row : listed) {
        const std::string power = row.at("TX_P"), latitude = row.at("In_4.LAT_D");
        const std::string height = row.at("H_TX"), mode = row.at("CMODE");
        // E_W is left out of the key because it has one value. With 24 rows and 24 different keys,
        // no combination is missing and none comes twice.
        combinations.insert(power + "/" + latitude + "/" + height + "/" + mode);
        const std::string& file = row.at("file");
        EXPECT_NE(file.find("TX_P=" + power), std::string::npos) << file;
        EXPECT_NE(file.find("In_4.LAT_D=" + latitude), std::string::npos) << file;

        // The expected case starts from the same template and has the row's values typed into it.
        // Comparing the whole record then also shows that the fields that weren't varied kept the
        // template's values.
        CalculationCase expected = template_case();
        typed(expected, DataForm::In_2, "TX_P", power);
        typed(expected, DataForm::In_4, "LAT_D", latitude);
        // An empty value is a cleared box: a blank height, which the
        // library takes from its terrain data.
        if (height.empty()) {
            expected.set(Field::H_TX, "");
        } else {
            typed(expected, DataForm::In_2, "H_TX", height);
        }
        typed(expected, DataForm::In_2, "E_W", "w");
        const StoredInput in = stored(made.dir / file);
        EXPECT_EQ(in.record, expected.compose_intstr().substr(0, kStoredLength)) << file;
        // The mode is held beside the record and not in it, so the comparison of the records
        // doesn't cover it.
        EXPECT_EQ(in.CMODE, std::stoi(mode));
        // As the forms write them: zero-filled degrees, the letter upper-cased.
        EXPECT_EQ(in.record.substr(position(Field::RX_COORD) - 1 + 8, 2),
                  latitude.size() == 1 ? "0" + latitude : latitude);
        // `position` counts from 1, hence the `- 1`. In a coordinate such as 002W300045N3000,
        // index 3 is the letter of the longitude and index 8 starts the degrees of latitude.
        EXPECT_EQ(in.record[position(Field::TX_COORD) - 1 + 3], 'W');
        // The height is set to the right in four characters. The cleared box must give four
        // blanks, not the template's "  50".
        EXPECT_EQ(in.record.substr(position(Field::H_TX) - 1, 4), height.empty() ? "    " : " 120");
    }
    EXPECT_EQ(combinations.size(), 24u);
}

TEST(BatchMake, AValueThatABoxWarnsAboutIsRefusedWithItsMessage) {
    // `message` is a part of what is expected on the standard error, not the whole of it.
    struct Row {
        std::vector<std::string> options;
        std::string message;
    };
    // In several rows the first values are good and a later one is refused: 0..400:100 runs
    // through 0, 100, 200 and 300 before 400 fails. The message must name the value at fault. Grid
    // points pass the same latitude check as varied boxes, and TX_P and In_2.TX_P count as one
    // box.
    const std::vector<Row> rows{
        {{"--vary", "In_4.LAT_D=40,95"},
         "In_4.LAT_D cannot take \"95\": Latitude degrees are only allowed to be in the range 0 "
         "to 90"},
        {{"--grid", "10..11:1,89..91:1"},
         "In_4.LAT_D cannot take \"91\": Latitude degrees are only allowed to be in the range 0 "
         "to 90"},
        {{"--vary", "TX_AZ=0..400:100"},
         "TX_AZ cannot take \"400\": Only values from 0 to 360 are permissible!"},
        {{"--vary", "In_4.E_W=E,x"}, "In_4.E_W cannot take \"x\": Only 'E' or 'W' is permissible"},
        {{"--vary", "TX_SA=1a"}, "TX_SA cannot take \"1a\": Only numbers are permissible!"},
        {{"--vary", "CMODE=0,12"},
         "CMODE cannot take \"12\": the mode form offers the modes -8 to 9"},
        {{"--vary", "LAT_D=40"}, "name it In_2.LAT_D or In_4.LAT_D"},
        {{"--vary", "NO_SUCH=1"}, "the forms have no box \"NO_SUCH\""},
        {{"--vary", "TX_P=1..5"}, "\"1..5\" is not a range A..B:STEP"},
        {{"--along", "45"}, "--along needs --distance"},
        {{}, "nothing is varied"},
        {{"--vary", "TX_P=1", "--vary", "In_2.TX_P=2"}, "In_2.TX_P is varied twice"},
        {{"--grid", "0..1:1,-1..0:1"}, "the forms hold northern latitudes only"},
        {{"--along", "0", "--distance", "1", "--vary", "In_4.LAT_M=5"},
         "--along places the receiver itself"},
    };
    // A scratch directory for each row, so the check that nothing was made can't be upset by an
    // earlier row.
    for (const Row& row : rows) {
        ScratchDir dir("make_refused");
        Made made = make(dir, row.options);
        EXPECT_EQ(made.run.status, 2) << row.message;
        EXPECT_NE(made.run.err.find(row.message), std::string::npos) << made.run.err;
        // Refused before anything is written.
        EXPECT_FALSE(fs::exists(made.dir)) << row.message;
    }
}

TEST(BatchMake, AGridOfElevenByElevenPutsAReceiverOnEachPoint) {
    ScratchDir dir("make_grid");
    // Eleven longitudes from -2.5 to 2.5 and eleven latitudes from 45 to 50 give 121 points.
    Made made = make(dir, {"--grid", "-2.5..2.5:0.5,45..50:0.5"});
    ASSERT_EQ(made.run.status, 0) << made.run.err;
    EXPECT_EQ(first_line(made.dir / "cases.csv"),
              "file,grid_lon_deg,grid_lat_deg,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg");
    const Rows listed = manifest(made.dir);
    ASSERT_EQ(listed.size(), 121u);
    std::set<std::pair<double, double>> points;
    for (const auto& row : listed) {
        // Half degrees are whole minutes of arc, so unlike the distances of the sweep these
        // positions lose nothing when they are stored in whole seconds, and can be compared
        // without a wider tolerance.
        EXPECT_DOUBLE_EQ(number(row.at("rx_lon_deg")), number(row.at("grid_lon_deg")));
        EXPECT_DOUBLE_EQ(number(row.at("rx_lat_deg")), number(row.at("grid_lat_deg")));
        points.insert({number(row.at("grid_lon_deg")), number(row.at("grid_lat_deg"))});
        EXPECT_TRUE(fs::is_regular_file(made.dir / row.at("file"))) << row.at("file");
        // One point followed into its file: -2.5 becomes 002W3000, two degrees and thirty minutes
        // west, and 45.5 becomes 45N3000.
        if (row.at("grid_lon_deg") == "-2.5" && row.at("grid_lat_deg") == "45.5") {
            EXPECT_EQ(stored(made.dir / row.at("file")).record.substr(15, 15), "002W300045N3000");
        }
    }
    EXPECT_EQ(points.size(), 121u);
    // Pairs sort by longitude and then by latitude, so the set begins at the westernmost longitude
    // and ends at the northernmost latitude of the easternmost one.
    EXPECT_EQ(points.begin()->first, -2.5);
    EXPECT_EQ(std::prev(points.end())->second, 50);
    // The 121 cases and cases.csv.
    EXPECT_EQ(test::files_in(made.dir), 122u);

    // Without `-o` the results come on the standard output, so they are counted from there.
    ProgramRun batch =
        run_program({made.dir.string(), "--library", STAND_IN_LIBRARY, "-q"}, dir.path());
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(csv_records(batch.out).size(), 121u);
}

TEST(BatchMake, MoreCasesThanTheLimitAreRefusedUnlessAllowed) {
    ScratchDir dir("make_limit");
    // 30 powers by 20 heights are 600 cases. The test tries the limit on both sides: 599 is
    // refused and 600 is enough.
    const std::vector<std::string> vary{"--vary", "TX_P=1..30:1", "--vary", "RX_HANT=1..20:1"};
    std::vector<std::string> options = vary;
    options.insert(options.end(), {"--max-cases", "599"});
    Made refused = make(dir, options);
    EXPECT_EQ(refused.run.status, 2);
    EXPECT_NE(refused.run.err.find("30 x 20 = 600 cases are more than 599; give --max-cases 600"),
              std::string::npos)
        << refused.run.err;
    EXPECT_FALSE(fs::exists(refused.dir));

    // Started again from `vary`, because `options` still holds the limit of 599. The same output
    // directory can be used, since the refused run left none behind.
    options = vary;
    options.insert(options.end(), {"--max-cases", "600"});
    Made allowed = make(dir, options);
    ASSERT_EQ(allowed.run.status, 0) << allowed.run.err;
    EXPECT_EQ(manifest(allowed.dir).size(), 600u);
    EXPECT_EQ(test::files_in(allowed.dir), 601u);

    // Without --max-cases the limit is ten thousand.
    Made too_many = make(dir, {"--grid", "0..100:1,0..99:1"}, "grid");
    // This grid also holds latitudes above 90, which the box would refuse. The message is about
    // the count, so the number of cases is checked before the values are.
    EXPECT_EQ(too_many.run.status, 2);
    EXPECT_NE(too_many.run.err.find("101 x 100 = 10100 cases are more than 10000"),
              std::string::npos)
        << too_many.run.err;
}

TEST(BatchMake, TheListHasTheVariedColumnsInTheOrderGivenAndARowPerCase) {
    ScratchDir dir("make_order");
    // The two runs differ only in the order of their options, and that order alone decides the
    // order of the columns.
    Made power_first = make(
        dir, {"--vary", "TX_P=10,20", "--along", "90", "--distance", "10..30:10"}, "power_first");
    Made distance_first =
        make(dir, {"--along", "90", "--distance", "10..30:10", "--vary", "TX_P=10,20"},
             "distance_first");
    ASSERT_EQ(power_first.run.status, 0) << power_first.run.err;
    ASSERT_EQ(distance_first.run.status, 0) << distance_first.run.err;
    EXPECT_EQ(first_line(power_first.dir / "cases.csv"),
              "file,TX_P,along_km,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg");
    EXPECT_EQ(first_line(distance_first.dir / "cases.csv"),
              "file,along_km,TX_P,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg");

    // The first varied column changes slowest; the files sort in that order.
    std::vector<std::string> order, files;
    for (const auto& row : manifest(power_first.dir)) {
        order.push_back(row.at("TX_P") + "@" + row.at("along_km"));
        files.push_back(row.at("file"));
        // Due east on a great circle: the receiver east of the transmitter,
        // a little south of its parallel (by less than a second of arc at
        // first).
        EXPECT_GT(number(row.at("rx_lon_deg")), 10);
        // At 10 km the receiver lies about 9 m south of the parallel, while a second of latitude
        // is some 31 m. The stored latitude may therefore still be 50 itself, so equality is
        // allowed.
        EXPECT_LE(number(row.at("rx_lat_deg")), 50);
        EXPECT_NEAR(number(row.at("bearing_deg")), 90, 0.3);
        EXPECT_NEAR(number(row.at("distance_km")), number(row.at("along_km")), 0.05);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"10@10", "10@20", "10@30", "20@10", "20@20", "20@30"}));
    // A directory is listed in name order, so sorted file names mean that the batch takes the
    // cases in the order of cases.csv. The loop below confirms this through `list_inputs`.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    const InputList listed = list_inputs({power_first.dir.string()});
    ASSERT_EQ(listed.cases.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(listed.cases[i].relative, files[i]);
}

TEST(BatchMake, OnlyAListOfCasesNamedCasesCsvIsLeftOutOfADirectory) {
    ScratchDir dir("make_listing");
    // The header line ends in a carriage return and a line feed here, although `make` writes a
    // bare line feed; the list must be recognised all the same.
    const std::string header =
        "file,TX_P,rx_lon_deg,rx_lat_deg,distance_km,bearing_deg\r\n1_TX_P=5.txt,5,10,50,0,0\n";
    fs::create_directories(dir / "made");
    // The same bytes go under two names, and below the same name gets other contents. Neither the
    // name nor the contents alone may cause a file to be left out.
    write_file(dir / "made" / "cases.csv", header);
    write_file(dir / "made" / "other.csv", header);
    fs::create_directories(dir / "own");
    write_file(dir / "own" / "cases.csv", "case,status\n");
    std::vector<std::string> names;
    for (const BatchInput& in :
         list_inputs({(dir / "made").string(), (dir / "own").string()}).cases) {
        names.push_back(in.relative);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"other.csv", "cases.csv"}));
}

// Where several options could be at fault, the one named is the first that
// the plan meets; a refusal of the plan or of a value never points to the
// help, which only a command line that the parser refuses does.
TEST(BatchMake, EachPlanThatCannotServeIsRefusedWithItsOwnReasonAndNothingIsMade) {
    ScratchDir dir("make_refused");
    const std::string grid = "9..10:1,49..50:1";
    struct Row {
        std::vector<std::string> options;
        std::string said;
    };
    // Each text is the whole message after the program's name, so a change of wording in the
    // program has to be made here too. Where a count is refused, the limit suggested is the exact
    // product: 4 x 2 = 8 against a limit of 7.
    const std::vector<Row> table = {
        {{}, "nothing is varied: give --along and --distance, --grid or --vary"},
        {{"--distance", "1,2"}, "--distance needs --along BEARING"},
        {{"--along", "45"}, "--along needs --distance A..B:STEP"},
        {{"--along", "x", "--distance", "1"}, "--along: \"x\" is no bearing in degrees"},
        {{"--along", "45", "--distance", "-1,2"}, "--distance: \"-1\" is no distance in km"},
        {{"--along", "45", "--distance", "1,2", "--grid", grid},
         "--along and --grid both place the receiver: give one"},
        {{"--vary", "In_4.LAT_D=1,2", "--grid", grid},
         "--vary In_4.LAT_D: --grid places the receiver itself"},
        {{"--vary", "CMODE=0", "--vary", "CMODE=1"}, "--vary: CMODE is varied twice"},
        {{"--vary", "LAT_D=1,2"},
         "--vary: \"LAT_D\" is a box of In_2 and In_4: name it In_2.LAT_D or In_4.LAT_D"},
        {{"--vary", "TX_P=1..3:1,2"},
         "--vary TX_P: \"1..3:1,2\" is not a range A..B:STEP of plain numbers"},
        // A range that does not go up is refused before its count is asked.
        {{"--vary", "TX_P=5..1:1", "--max-cases", "1"},
         "--vary TX_P: \"5..1:1\" does not go up from A to B by a step above 0"},
        {{"--vary", "TX_P=1..4:1", "--vary", "CMODE=0,1", "--max-cases", "7"},
         "4 x 2 = 8 cases are more than 7; give --max-cases 8 to make them"},
        // Refused in the last case: no directory is left half filled.
        {{"--vary", "TX_P=1,2,abc"}, "TX_P cannot take \"abc\": Only numbers are permissible!"},
        {{"--vary", "CMODE=0,99"},
         "CMODE cannot take \"99\": the mode form offers the modes -8 to 9"},
        {{"--vary", "CMODE=-1", "--along", "45", "--distance", "1"},
         "mode -1 calculates to a line and has no receiver to place"},
        {{"--grid", "9..10:1,-1..0:1"},
         "the receiver at 9,-1 lies south of the equator: the forms hold northern latitudes only"},
    };
    // The rows share one output directory. This works because every row must leave it unmade; a
    // row that did create it would make the existence check of the later rows fail as well.
    for (const Row& row : table) {
        Made refused = make(dir, row.options);
        EXPECT_EQ(refused.run.status, 2) << row.said;
        // Compared whole and not searched, so that a line pointing to the help, or any second
        // message, would fail the test.
        EXPECT_EQ(refused.run.err, "fieldstrength-batch make: " + row.said + "\n");
        EXPECT_EQ(refused.run.out, "") << row.said;
        EXPECT_FALSE(fs::exists(refused.dir)) << row.said;
    }
    // A limit of 0 is refused while the command line is parsed, before there is a plan, and so the
    // line about the help follows the reason.
    Made parser_refused = make(dir, {"--vary", "TX_P=1", "--max-cases", "0"});
    EXPECT_EQ(parser_refused.run.status, 2);
    EXPECT_EQ(parser_refused.run.err,
              "fieldstrength-batch make: --max-cases: \"0\" is not a whole number of 1 or more\n"
              "Run fieldstrength-batch make --help for the options.\n");
}

TEST(BatchMake, ADirectoryThatHoldsFilesIsNotMadeInto) {
    ScratchDir dir("make_full");
    // The name is the default `out` of the helper, so the run below is told to write into this
    // directory.
    fs::create_directories(dir / "made");
    write_file(dir / "made" / "old.txt", "x");
    Made made = make(dir, {"--vary", "TX_P=1,2"});
    EXPECT_EQ(made.run.status, 2);
    EXPECT_NE(made.run.err.find("is not empty"), std::string::npos) << made.run.err;
    // Still the one old file: neither a case nor cases.csv was added before the refusal.
    EXPECT_EQ(test::files_in(made.dir), 1u);
}

}  // namespace
}  // namespace fsf::batch
