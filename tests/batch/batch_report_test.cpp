// The differences of a comparison as a table, the tolerances per column and
// the report page's texts; the page itself is rendered by a browser in
// report_page_check.py.
#include <gtest/gtest.h>

#include <charconv>
#include <set>

#include "batch_program.h"
#include "batch_test_support.h"
#include "comparison.h"
#include "differences.h"
#include "report_page.h"
#include "result_row.h"
#include "results_file.h"
#include "text_operations.h"
#include "tolerances.h"

namespace fsf::batch {
namespace {

using namespace test;

// A point-to-point row as the batch writes it, its case named by its file.
ResultRow point_row(const std::string& file) {
    // The values fit together, as in a real row: PROTM is PERMFS less FS, 32.00 - 52.46 = -20.46.
    // Copies of this row compare as equal, so a test changes one or two columns and knows that any
    // difference comes from them. CASE has the directory before the file's name and RELATIVE_PATH
    // has not, which lets the expected tables tell the two columns apart.
    ResultRow r;
    r[Column::CASE] = "cases/" + file;
    r[Column::RELATIVE_PATH] = file;
    r[Column::STATUS] = "ok";
    r[Column::CMODE] = "3";
    r[Column::B_DIST] = "0";
    r[Column::ERR_VALUE] = "0";
    r[Column::VERSION_NO] = "SI1.00";
    r[Column::FS] = "52.46";
    r[Column::PERMFS] = "32.00";
    r[Column::PROTM] = "-20.46";
    r[Column::PRT] = "3.3";
    r[Column::D_TXRX] = "68.5";
    r[Column::TX_CALC] = "010E0000 50N0000";
    r[Column::RX_CALC] = "010E3000 50N3000";
    r[Column::INFO_CODES] = "1 3";
    return r;
}

// The runs start as equal copies, then one row at a time is changed so that it gives one kind of
// difference. The whole table is compared as text, which also pins its order: rows follow the
// current run, and a case left in the baseline alone comes last.
TEST(BatchDifferences, EachKindIsARowOfTheTable) {
    // The index of a row is its place in this list, which the edits below rely on. The letter h is
    // left out here because h_new.txt is added to the current run alone.
    const std::vector<std::string> files = {"a_within.txt", "b_moved.txt",  "c_nan.txt",
                                            "d_failed.txt", "e_error.txt",  "f_flag.txt",
                                            "g_gone.txt",   "i_coords.txt", "j_back.txt"};
    std::vector<ResultRow> baseline, current;
    for (const std::string& f : files) baseline.push_back(point_row(f));
    current = baseline;
    // Changed after the copy was taken, so the current run still holds 52.46 and the case goes
    // from NaN to a number.
    baseline[8][Column::FS] = "NaN";
    current[0][Column::FS] = "52.50";  // within FS's tolerance of 0.05
    current[0][Column::PRT] = "3.4";   // within PRT's of 0.1
    current[1][Column::FS] = "52.40";  // beyond: -0.06
    current[1][Column::PRT] = "3.5";   // beyond: +0.2
    current[2][Column::FS] = "NaN";
    // The whole row is replaced by one built from the case's name and the reason alone, so the
    // relative path has to be set again. The table expects a single row for this case, its status,
    // and none for the numbers that the failed run no longer has.
    current[3] = failed_row(current[3][Column::CASE], "the worker ended by signal 11");
    current[3][Column::RELATIVE_PATH] = "d_failed.txt";
    current[4][Column::ERR_VALUE] = "1000";
    // Codes are compared one by one, not as a text: 1 and 3 are in both runs, so the table names
    // 16 alone.
    current[5][Column::INFO_CODES] = "1 3 16";
    // From here on the indices of the current run are one lower than those of the list:
    // i_coords.txt moves from 7 to 6, which is the row changed next. Edits by index that are meant
    // for earlier rows have to stay above this line.
    current.erase(current.begin() + 6);  // g_gone.txt: in the baseline only
    current[6][Column::RX_CALC] = "010E3001 50N3000";
    current.push_back(point_row("h_new.txt"));
    // PRT's own tolerance takes the place of the common one. Under 0.05 the move of a_within.txt
    // from 3.3 to 3.4 would be listed as well.
    Tolerances tolerances(0.05);
    tolerances.by_column["PRT"] = 0.1;

    const std::vector<Difference> differences = compare_runs(baseline, current, tolerances);
    EXPECT_EQ(differences_csv(differences),
              "case,relative,mode,column,old,new,moved_by,kind\n"
              "cases/b_moved.txt,b_moved.txt,3,FS,52.46,52.40,-0.060,number moved\n"
              "cases/b_moved.txt,b_moved.txt,3,PRT,3.3,3.5,+0.200,number moved\n"
              "cases/c_nan.txt,c_nan.txt,3,FS,52.46,NaN,,became NaN\n"
              "cases/d_failed.txt,d_failed.txt,3,status,ok,failed: the worker ended by signal "
              "11,,status changed\n"
              "cases/e_error.txt,e_error.txt,3,ERR_VALUE,0,1000,,error changed\n"
              "cases/f_flag.txt,f_flag.txt,3,INFO_CODES,,16,,flag appeared\n"
              "cases/i_coords.txt,i_coords.txt,3,RX_CALC,010E3000 50N3000,010E3001 "
              "50N3000,,value changed\n"
              "cases/j_back.txt,j_back.txt,3,FS,NaN,52.46,,became finite\n"
              "cases/h_new.txt,h_new.txt,3,,,ok,,only in one run\n"
              "cases/g_gone.txt,g_gone.txt,3,,ok,,,only in one run\n");
    // The printed comparison is made of the same list, sentence by sentence.
    std::string printed;
    for (const Difference& d : differences) printed += d.case_name + ": " + d.what + "\n";
    // Ten differences make eight cases: b_moved.txt has two of them but counts once, and
    // g_gone.txt is counted apart because it is not among the nine rows of the current run. That
    // run has nine rows again, one having been erased and one added.
    EXPECT_EQ(comparison_report(differences, current.size()),
              printed + "8 of 9 cases differ; 1 case is in the baseline only.\n");
}

TEST(BatchDifferences, MovesCarryTheirSign) {
    // Moves are written to three decimals with a plus or a minus. One that rounds to nothing has
    // no sign, where plain formatting would give -0.000 for -0.0001.
    const std::vector<std::pair<double, std::string>> table = {{0.06, "+0.060"},
                                                               {-0.06, "-0.060"},
                                                               {0.0001, "0.000"},
                                                               {-0.0001, "0.000"},
                                                               {-287.1, "-287.100"}};
    for (const auto& [move, text] : table) EXPECT_EQ(move_text(move), text) << move;
}

TEST(BatchTolerances, ANumberForEveryColumnOrOnePerColumn) {
    // One set of option texts and what they parse to: the tolerance for columns without their own,
    // and the columns that have one.
    struct Case {
        std::vector<std::string> texts;
        double every;
        // The comparator is part of the map's type, and EXPECT_EQ below can compare this map with
        // by_column only where the two types agree.
        std::map<std::string, double, std::less<>> by_column;
    };
    // Several columns may share one text, parted by commas, or come in texts of their own, with
    // the same result. Names are taken in either case of letters and kept in capitals, so
    // fs_line=0.2 is stored under FS_LINE.
    const std::vector<Case> table = {
        {{}, 0, {}},
        {{"0.05"}, 0.05, {}},
        {{"FS=0.05,PRT=0.1"}, 0, {{"FS", 0.05}, {"PRT", 0.1}}},
        {{"FS=0.05", "PRT=0.1"}, 0, {{"FS", 0.05}, {"PRT", 0.1}}},
        // A bare number serves the others wherever it stands.
        {{"FS=0.05", "0.01"}, 0.01, {{"FS", 0.05}}},
        {{"0.01,fs_line=0.2"}, 0.01, {{"FS_LINE", 0.2}}},
    };
    for (const Case& c : table) {
        auto parsed = tolerances_from_texts(c.texts);
        ASSERT_TRUE(parsed) << c.texts.size() << ": " << fsf::reason_of(parsed);
        const Tolerances& t = *parsed;
        EXPECT_EQ(t.every, c.every);
        EXPECT_EQ(t.by_column, c.by_column);
    }
    // Unknown columns are gathered over all the texts and named together, spelled as they were
    // given. A comma between two bare numbers is refused as a possible decimal comma, while the
    // same numbers in separate texts, or with a column between them, are refused as two tolerances
    // for every column.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"BOGUS=1"}, "no number column BOGUS (the number columns are FS, PERMFS"},
        {{"FS=0.1,BOGUS=1", "Xy=2"}, "no number columns BOGUS, Xy (the number columns are"},
        // The mode is no number that moves.
        {{"CMODE=1"}, "no number column CMODE"},
        {{"FS=-1"}, "\"-1\" is not a number of 0 or more"},
        {{"FS=nan"}, "\"nan\" is not a number of 0 or more"},
        {{"FS="}, "\"\" is not a number of 0 or more"},
        {{"0.1,"}, "\"\" is not a number of 0 or more"},
        // One and a half, to much of Europe: never two tolerances of which
        // the last wins.
        {{"1,5"},
         "\"1,5\" could be one number with a decimal comma: write decimals with a "
         "point (1.5)"},
        {{"FS=0.1,1,5"}, "\"FS=0.1,1,5\" could be one number with a decimal comma"},
        {{"1", "5"}, "two tolerances for every column, \"1\" and \"5\""},
        {{"1,FS=2,5"}, "two tolerances for every column, \"1\" and \"5\""},
        {{"FS=1,FS=5"}, "two tolerances for FS, \"1\" and \"5\": give each column one"},
        {{"FS=0.05", "fs=0.5"}, "two tolerances for FS, \"0.05\" and \"0.5\""},
    };
    for (const auto& [texts, message] : refused) {
        auto parsed = tolerances_from_texts(texts);
        ASSERT_TRUE(parsed.failed()) << texts.front();
        // Only the start of the message is compared, so the list of number columns that follows in
        // some of them can grow without a change here.
        EXPECT_TRUE(fsf::reason_of(parsed).starts_with(message)) << fsf::reason_of(parsed);
    }
}

// The same two moves are compared three times while the tolerances are widened. Under 0.05 both
// count, with 0.1 for FS its move of 0.08 drops out, and with 0.1 for PRT nothing is left.
TEST(BatchTolerances, EachColumnIsComparedWithinItsOwn) {
    ResultRow was = point_row("a.txt"), is = was;
    is[Column::FS] = "52.54";  // +0.08
    is[Column::PRT] = "3.4";   // +0.1
    Tolerances t(0.05);
    EXPECT_EQ(compare_runs({was}, {is}, t).size(), 2u);
    t.by_column["FS"] = 0.1;
    auto d = compare_runs({was}, {is}, t);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].column, "PRT");
    // In binary floating point 3.4 - 3.3 comes out slightly above 0.1, so a bare test for greater
    // than the tolerance would still list this move. The comparison has to allow for that
    // rounding.
    t.by_column["PRT"] = 0.1;  // exactly the tolerance is within it
    EXPECT_TRUE(compare_runs({was}, {is}, t).empty());
    // Columns with their own tolerance come first, in the order of the map's names, and the common
    // one follows. Where no column has its own, the wording changes to every column.
    EXPECT_EQ(t.text(), "FS 0.1, PRT 0.1, 0.05 for the others");
    EXPECT_EQ(Tolerances(0).text(), "0 for every column");
}

TEST(BatchTolerances, TheProgramRefusesUnknownColumnsNamingThem) {
    ScratchDir dir("tolerance");
    write_case(dir / "a.txt", CalculationCase());
    // A real results file is made first, so that the commands below which name it as a baseline
    // are refused for the fault under test and not for a baseline that is not there.
    ProgramRun base = run_program({(dir / "a.txt").string(), "-o", (dir / "base.csv").string(),
                                   "--library", STAND_IN_LIBRARY, "-q"},
                                  dir.path());
    ASSERT_EQ(base.status, 0) << base.err;
    const std::string a = (dir / "a.txt").string(), csv = (dir / "base.csv").string();
    // The first command spreads its unknown names over two options and expects both in one
    // message, without the known FS. The second asks for differences with no baseline to compare
    // against. The last two name a directory where a file has to be written.
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{a, "--compare", csv, "--tolerance", "FS=0.05,Nonsense=1", "--tolerance", "PTR=2"},
         "--tolerance: no number columns Nonsense, PTR (the number columns are FS"},
        {{a, "--differences", (dir / "d.csv").string()}, "--differences"},
        {{a, "--compare", csv, "--differences", dir.string()}, "the differences file"},
        {{a, "--report", dir.string()}, "the report"},
    };
    for (const auto& [arguments, message] : table) {
        ProgramRun run = run_program(arguments, dir.path());
        EXPECT_EQ(run.status, 2) << message << "\n" << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // The refused command must not leave an empty differences file behind.
    EXPECT_FALSE(fs::exists(dir / "d.csv"));
    // Known columns, in any case of letters, serve; the differences go to
    // the standard output in place of the sentences.
    ProgramRun run = run_program({a, "--compare", csv, "--library", STAND_IN_LIBRARY, "--tolerance",
                                  "fs=0.05", "--tolerance", "PRT=0.1", "--differences", "-", "-q"},
                                 dir.path());
    // The case is run again with the library that made the baseline, so nothing differs: the
    // status is 0 and the table is its header alone.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "case,relative,mode,column,old,new,moved_by,kind\n");
}

#if !defined(_WIN32)

// Both files are opened before any case runs and written at the end: a
// device that is always full refuses them only then, and the run says so.
TEST(BatchComparisonFiles, OneThatCannotBeWrittenAtTheEndFailsTheRun) {
    ScratchDir dir("files_full");
    write_case(dir / "a.txt", CalculationCase());
    const std::string a = (dir / "a.txt").string(), csv = (dir / "base.csv").string();
    ProgramRun base = run_program({a, "-o", csv, "--library", STAND_IN_LIBRARY, "-q"}, dir.path());
    ASSERT_EQ(base.status, 0) << base.err;
    // One output at a time goes to the full device and the other to an ordinary file, so the
    // message shows which of the two failed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
        {{"--differences", "/dev/full", "--report", (dir / "r.html").string()},
         "the differences file could not be written to /dev/full: "},
        {{"--differences", (dir / "d.csv").string(), "--report", "/dev/full"},
         "the report could not be written to /dev/full: "},
    };
    for (const auto& [files, message] : table) {
        std::vector<std::string> arguments = {a,           "--compare",      csv,
                                              "--library", STAND_IN_LIBRARY, "-q"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        ProgramRun run = run_program(arguments, dir.path());
        EXPECT_EQ(run.status, kCannotRun) << message << "\n" << run.err;
        EXPECT_NE(run.err.find("fieldstrength-batch: " + message), std::string::npos) << run.err;
    }
    // The report is left unwritten where the differences before it failed.
    EXPECT_FALSE(fs::exists(dir / "r.html"));
    // Only the second command names d.csv. The differences are written before the report, so the
    // file is there even though the report after it failed. The two checks hold together only with
    // that order of writing.
    EXPECT_TRUE(fs::exists(dir / "d.csv"));
}

#endif

TEST(BatchReportPage, TextsFromFilesAreEscaped) {
    // The five characters that matter in HTML text and attributes are each replaced once. Were the
    // ampersand replaced after the others, the ones in their replacements would be escaped a
    // second time, giving &amp;lt; for a less-than sign.
    EXPECT_EQ(html_escaped("<a href=\"x\">Tom & 'Jerry'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    ResultRow was = point_row("<b>bold</b>&.txt"), is = was;
    is[Column::FS] = "53.00";
    is[Column::REASON] = "";
    ReportSubject subject;
    subject.baseline = {was};
    subject.current = {is};
    // With a tolerance of 0 the move from 52.46 to 53.00 is a difference, which gives the page a
    // reason to name the case.
    subject.differences = compare_runs({was}, {is}, 0);
    subject.library = "lib/<new>.so";
    subject.baseline_file = "base\"line\".csv";
    subject.when = "2026-12-30 16:00:00 UTC";
    const std::string page = report_page(subject);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);
    EXPECT_EQ(page.find("<new>"), std::string::npos);
    EXPECT_EQ(page.find("base\"line"), std::string::npos);
    // The checks above would also pass for a page that dropped these texts altogether, so the
    // escaped forms are looked for too.
    EXPECT_NE(page.find("cases/&lt;b&gt;bold&lt;/b&gt;&amp;.txt"), std::string::npos);
    EXPECT_NE(page.find("lib/&lt;new&gt;.so"), std::string::npos);
    EXPECT_NE(page.find("2026-12-30 16:00:00 UTC"), std::string::npos);
}

// Meant for 0 to 99, as minutes need: 7 gives 07. A negative number would get its zero before the
// minus sign.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A number as the batch writes one: two decimals, a point.
std::string fixed_text(double value) {
    // std::to_chars writes a point in any locale and adds no terminating null, so the string is
    // built from the two ends of what was written. A value too long for the buffer gives an empty
    // text.
    char buffer[32];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

// A page of many cases draws their density and keeps marks for the cases
// worth finding: it stays small enough for a browser to draw at once.
TEST(BatchReportPage, ManyCasesAreDrawnAsDensityWithTheNotableOnesMarked) {
    constexpr int kCases = 20000;
    std::vector<ResultRow> baseline, current;
    for (int i = 0; i < kCases; ++i) {
        ResultRow was = point_row("case_" + std::to_string(i) + ".txt");
        // The receivers spread over 10 to 14 degrees east and 50 to 54 north, with the minutes
        // running through 0 to 59. Case 4242 has 42 / 20 = 2 and 42 % 5 = 2, so it lies at 12 E,
        // 52 N, with minutes 42 and 10: 012E4200 52N1000.
        const int lon = 10 + i % 100 / 20, lat = 50 + i / 100 % 5;
        was[Column::RX_CALC] = "0" + std::to_string(lon) + "E" + two_digits(i % 60) + "00 " +
                               std::to_string(lat) + "N" + two_digits(i / 60 % 60) + "00";
        was[Column::FS] = fixed_text(40 + (i % 200) * 0.1);
        ResultRow is = was;
        // Every move lies between 0.20 and 0.26, beyond the tolerance of 0.05 used below. All the
        // cases therefore differ, and the page cannot keep its marks few by marking just those
        // that do.
        is[Column::FS] = fixed_text(40 + (i % 200) * 0.1 + 0.2 + (i % 7) * 0.01);
        is[Column::INFO_CODES] = "1 3 16";  // a flag appeared in every case
        baseline.push_back(was);
        current.push_back(is);
    }
    // The largest moves, and results that changed.
    for (int i : {17, 4242, 19999}) current[i][Column::FS] = fixed_text(99 + i * 0.0001);
    // The field strength of these ten moves no more than that of the rest, so it is the changed
    // error value that has to earn them a mark on the map.
    for (int i = 100; i < 110; ++i) current[i][Column::ERR_VALUE] = "1000";
    ReportSubject subject;
    subject.baseline = baseline;
    subject.current = current;
    subject.differences = compare_runs(baseline, current, 0.05);
    const std::string page = report_page(subject);

    // Cuts one drawing out of the page by its id, so that marks and tooltips are counted in that
    // drawing alone. A drawing that is not there gives an empty text, which the assertions below
    // catch.
    auto part = [&](const std::string& id) {
        const std::size_t at = page.find("<svg id=\"" + id + "\"");
        return at == std::string::npos ? std::string()
                                       : page.substr(at, page.find("</svg>", at) - at);
    };
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string scatter = part("scatter-FS"), map = part("map");
    ASSERT_FALSE(scatter.empty());
    ASSERT_FALSE(map.empty());
    EXPECT_GT(count(scatter, "class=\"density\""), 10u);
    EXPECT_GT(count(map, "class=\"density\""), 10u);
    // The closing quote is left out of the searched text on purpose, so that marks with further
    // class names after the first are counted too.
    EXPECT_LE(count(scatter, "class=\"mark"), 2000u);
    EXPECT_LE(count(map, "class=\"mark"), 2000u);
    for (int i : {17, 4242, 19999}) {
        const std::string name = "cases/case_" + std::to_string(i) + ".txt";
        EXPECT_NE(scatter.find("<title>" + name + ": FS "), std::string::npos) << name;
        EXPECT_NE(map.find("<title>" + name + " (mode"), std::string::npos) << name;
    }
    for (int i = 100; i < 110; ++i) {
        const std::string name = "cases/case_" + std::to_string(i) + ".txt";
        const std::size_t at = map.find("<title>" + name + " (mode");
        ASSERT_NE(at, std::string::npos) << name;
        // The text ends at this tooltip's own closing tag. Without the cut, the error change of a
        // later case would satisfy the check. The arrow is searched in its escaped form, as
        // tooltips are HTML text.
        const std::string tooltip = map.substr(at, map.find("</title>", at) - at);
        EXPECT_NE(tooltip.find(", error value 0 -&gt; 1000"), std::string::npos) << tooltip;
    }
    // Each case has both a moved field strength and a new flag, yet the sentence says 20000: it
    // counts cases and not single differences.
    EXPECT_NE(page.find("The first 1000 of 20000; the differences file (--differences) lists "
                        "every one."),
              std::string::npos);
    // The page of before drew a mark and a table row for every case: 700
    // bytes and more each.
    EXPECT_LT(page.size(), std::size_t(kCases) * 100) << page.size();
}

// The labels of a histogram's count axis, each once: a tallest bar of one,
// two or three cases once gave 0, 0, 1, 2, 2.
TEST(BatchReportPage, ACountAxisNamesEachWholeNumberOnce) {
    for (int cases : {1, 2, 3, 7, 40}) {
        SCOPED_TRACE(cases);
        std::vector<ResultRow> rows;
        // The rows share one field strength, so they fall into a single bar whose height is the
        // number of cases.
        for (int i = 0; i < cases; ++i) rows.push_back(point_row(std::to_string(i) + ".txt"));
        ReportSubject subject;
        subject.current = rows;
        const std::string page = report_page(subject);
        const std::size_t at = page.find("<svg id=\"values-FS\"");
        ASSERT_NE(at, std::string::npos);
        const std::string plot = page.substr(at, page.find("</svg>", at) - at);
        std::vector<std::string> labels;
        // The labels of the count axis are told from the plot's other texts by being anchored at
        // their end. A change of that anchor in the drawing has to be followed here.
        const std::string mark = "text-anchor=\"end\">";
        for (std::size_t p = plot.find(mark); p != std::string::npos; p = plot.find(mark, p + 1)) {
            const std::size_t from = p + mark.size();
            labels.push_back(plot.substr(from, plot.find('<', from) - from));
        }
        ASSERT_GE(labels.size(), 2u);
        std::set<std::string> distinct(labels.begin(), labels.end());
        // The set drops repeats, so the sizes agree only where no label comes twice: 0, 0, 1, 2, 2
        // would give 3 against 5.
        EXPECT_EQ(distinct.size(), labels.size()) << ::testing::PrintToString(labels);
        EXPECT_EQ(labels.front(), "0");
        for (const std::string& label : labels) {
            // Checked before the conversion because std::stoi stops at the first character that is
            // no digit and would read 2.5 as 2.
            EXPECT_EQ(label.find_first_not_of("0123456789"), std::string::npos) << label;
            EXPECT_LE(std::stoi(label), cases) << label;
        }
    }
}

TEST(BatchReportPage, PositionsAreReadFromTheCoordinateTexts) {
    struct Case {
        std::string text;
        std::optional<Position> at;
    };
    // Degrees, the hemisphere's letter, then minutes and seconds; the space between the two parts
    // may be missing. West and south are negative: 009W1530 is 15 minutes 30 seconds, 15.5 / 60,
    // beyond 9 degrees west. Blank texts, an unknown hemisphere, a letter among the digits and a
    // longitude beyond 180 degrees give no position.
    const std::vector<Case> table = {
        {"010E0000 50N0000", Position{10, 50}},
        {"010E300050N3000", Position{10.5, 50.5}},
        {"009W1530 48S4512", Position{-(9 + 15.5 / 60), -(48 + 45.2 / 60)}},
        {"", std::nullopt},
        {"                 ", std::nullopt},
        {"010X0000 50N0000", std::nullopt},
        {"01AE0000 50N0000", std::nullopt},
        {"190E0000 50N0000", std::nullopt},
    };
    for (const Case& c : table) {
        std::optional<Position> at = position_of(c.text);
        ASSERT_EQ(at.has_value(), c.at.has_value()) << c.text;
        // The assertion above has shown that both are empty or both are set, so past this line
        // either can be read.
        if (!at) continue;
        EXPECT_NEAR(at->longitude, c.at->longitude, 1e-9) << c.text;
        EXPECT_NEAR(at->latitude, c.at->latitude, 1e-9) << c.text;
    }
}

// The whole path through the program: a first run gives the results, one value in them is lowered
// to make a baseline, and a second run is compared with it. The sentences, the differences file
// and the page must then agree on that one move.
TEST(BatchReportPage, TheBatchWritesTheDifferencesAndThePageBesideItsResults) {
    ScratchDir dir("report");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "a.txt", CalculationCase());
    CalculationCase far;
    far.set(Field::RX_COORD, "011E000051N0000");
    write_case(dir / "cases" / "b.txt", far);
    const std::string cases = (dir / "cases").string();
    ProgramRun base =
        run_program({cases, "--library", STAND_IN_LIBRARY, "-q", "-o", (dir / "base.csv").string(),
                     "--report", (dir / "single.html").string()},
                    dir.path());
    ASSERT_EQ(base.status, 0) << base.err;
    const std::string single = file_bytes(dir / "single.html");
    EXPECT_NE(single.find("<svg id=\"values-FS\""), std::string::npos);
    EXPECT_NE(single.find("<svg id=\"map\""), std::string::npos);
    // Without a baseline there is nothing to plot one run against, so the page has the
    // distribution of values and the map but no scatter plot.
    EXPECT_EQ(single.find("scatter-"), std::string::npos);

    // The baseline as an older build left it: b.txt's field strength lower.
    auto rows = *rows_from_csv(file_bytes(dir / "base.csv"));
    ASSERT_EQ(rows.size(), 2u);
    // The second row is b.txt, as the expected texts below require. The present text is kept
    // because the second run, with the same library, has to arrive at it again.
    const std::string fs_now = rows[1][Column::FS];
    // Written with two decimals like the batch's own numbers: 52.46 would become 52.21. The step
    // of 0.25 is beyond the tolerance of 0.1 given for FS below.
    rows[1][Column::FS] = picture_formatted(std::stod(fs_now) - 0.25, "###0.00");
    std::string older = csv_line(header_fields());
    for (const ResultRow& r : rows) older += csv_line(row_fields(r));
    write_file(dir / "older.csv", older);

    ProgramRun run =
        run_program({cases, "--library", STAND_IN_LIBRARY, "-q", "--compare",
                     (dir / "older.csv").string(), "--tolerance", "FS=0.1", "--differences",
                     (dir / "d.csv").string(), "--report", (dir / "r.html").string()},
                    dir.path());
    // Status 1 tells that the comparison found differences; the run itself went through.
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string b = case_column(dir / "cases" / "b.txt");
    // The sentences still go to the standard output because the differences have a file of their
    // own. The sentence gives the size of the move as 0.250 and the file gives it with its sign,
    // +0.250. Nothing is printed for a.txt, whose values match even under the tolerance of 0 that
    // applies to the other columns.
    EXPECT_EQ(run.out, b + ": FS " + rows[1][Column::FS] + " -> " + fs_now +
                           " (moved by 0.250)\n1 of 2 cases differ.\n");
    EXPECT_EQ(file_bytes(dir / "d.csv"), "case,relative,mode,column,old,new,moved_by,kind\n" + b +
                                             ",b.txt,0,FS," + rows[1][Column::FS] + "," + fs_now +
                                             ",+0.250,number moved\n");
    const std::string page = file_bytes(dir / "r.html");
    // Scatter and move plots are drawn for a column that moved, here FS alone.
    EXPECT_NE(page.find("<svg id=\"scatter-FS\""), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"moves-FS\""), std::string::npos);
    EXPECT_EQ(page.find("scatter-PRT"), std::string::npos);  // PRT did not move
    EXPECT_NE(page.find("FS 0.1, 0 for the others"), std::string::npos);
}

}  // namespace
}  // namespace fsf::batch
