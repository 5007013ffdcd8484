// Rows, their CSV and the comparison of two runs.
#include <gtest/gtest.h>

#include "comparison.h"
#include "csv.h"
#include "output_text.h"
#include "result_messages.h"
#include "result_row.h"
#include "result_texts.h"
#include "results_file.h"
#include "text_encoding.h"

namespace fsf::batch {
namespace {

// Builds result rows from made-up calculation results and checks what is done with them: the
// filling of the columns, the CSV written and read back, and the comparison of two runs.
// results_with supplies the raw INTSTR and cells, which row_for_results turns into a row;
// failed_row and stopped_row make rows for cases that gave no result. rows_from_csv reads the CSV
// text strictly, while rows_to_resume forgives a torn last line, and finished_rows_at_cases puts
// the resumed rows back at their cases. sample_row gives the comparison tests a common row, from
// which compare_runs and comparison_report make the differences and their printed text.
CalculationResults results_with(std::int32_t cmode, std::initializer_list<int> flags) {
    CalculationResults r;
    // The replacements below put in as many characters as they take out, so the length stays 459
    // and the fixed offsets hold. The three 15-character co-ordinates abut (386, 401, 416) and end
    // at 431, where the flags begin.
    r.INTSTR = std::string(459, ' ');
    r.INTSTR.replace(374, 6, "AB1.23");
    r.INTSTR.replace(386, 15, "011E223351N4455");
    r.INTSTR.replace(401, 15, "010E000050N0000");
    r.INTSTR.replace(416, 15, "010E300050N3000");
    r.INTSTR.replace(176, 6, "XYZDEU");
    // Codes count from 1: code 1 is at offset 431, code 27 at 457. Code 28 would be the last that
    // fits into 459 characters; a larger one would write past the end.
    for (int code : flags) r.INTSTR[431 + code - 1] = 'T';
    LibraryCells& c = r.cells;
    // The sign matters: a negative mode takes the texts of output_l_texts, the others those of
    // output_p_texts.
    c.CMODE = cmode;
    c.B_DIST = 50;
    c.ERR_VALUE = 1001;
    c.FS = 52.456f;
    c.PERMFS = 32;
    c.PROTM = -20.456f;
    // Lies halfway between two shown values: the comparison tests below expect "3.3", so the half
    // is rounded up. Likewise 52.456 for FS is expected as "52.46".
    c.PRT = 3.25f;
    c.D_TXRX = 41.25;
    c.FS_LINE = 61.125f;
    c.BORDIS = 12.3456;
    c.BORDIR = 271.5;
    c.H_TX_TDB = 412;
    c.HEFF = 37.5f;
    c.DH = 12.25f;
    c.CDH = -1.5f;
    return r;
}

// The expected cells are taken from the form's own texts, not written out here, so the test holds
// the row to the form and needs no change when a number's format changes in both.
TEST(BatchRows, EachModeTakesTheTextsOfItsResultForm) {
    struct Row {
        std::int32_t cmode;
        std::map<Column, ResultControl> control;  // column -> control of the form
    };
    using enum ResultControl;
    // One mode of each sign. FS_TXT stands for FS in mode 4 but for FS_LINE in mode -2, so the
    // same control must land in different columns. A column that is not listed for a mode has to
    // stay empty, although results_with gave its cell a value.
    const std::vector<Row> table = {
        {4,
         {{Column::CMODE, Cmode_TXT},
          {Column::ERR_VALUE, Error_TXT},
          {Column::ERR_LONG, ERR_Long_TXT},
          {Column::VERSION_NO, Version_TXT},
          {Column::FS, FS_TXT},
          {Column::PERMFS, PERMFS_TXT},
          {Column::PROTM, PROTM_TXT},
          {Column::PRT, PRT_TXT},
          {Column::D_TXRX, D_TXT},
          {Column::TX_CALC, TX_N_TXT},
          {Column::RX_CALC, RX_N_TXT}}},
        {-2,
         {{Column::CMODE, Cmode_TXT},
          {Column::ERR_VALUE, Error_TXT},
          {Column::ERR_LONG, ERR_Long_TXT},
          {Column::VERSION_NO, Version_TXT},
          {Column::FS_LINE, FS_TXT},
          {Column::PERMFS, PERMFS_TXT},
          {Column::PROTM, PROTM_TXT},
          {Column::BORDIS, BORDIS_TXT},
          {Column::BORDIR, BORDIR_TXT},
          {Column::H_TX_TDB, H_TX_TDB},
          {Column::HEFF, HEFF_TXT},
          {Column::DH, DH_TXT},
          {Column::CDH, CDH_TXT},
          {Column::TX_CALC, TX_N_TXT},
          {Column::LINE_POINT, BORCOO_TXT}}},
    };
    for (const Row& t : table) {
        CalculationResults r = results_with(t.cmode, {1, 5, 27});
        std::string err;
        const ResultTexts texts = t.cmode < 0 ? output_l_texts(r, err) : output_p_texts(r, err);
        ResultRow row = row_for_results("case.txt", r);
        for (const ColumnDefinition& d : column_definitions()) {
            auto it = t.control.find(d.column);
            const std::string* shown = it != t.control.end() ? text_of(texts, it->second) : nullptr;
            // Without this check, a listed control that the form lacks would be expected as an
            // empty cell, and an empty cell in the row would then pass.
            ASSERT_TRUE(shown || it == t.control.end()) << t.cmode << " " << d.name;
            std::string expected = shown ? *shown : "";
            // These four columns have no control in the table, so their expected text is set by
            // hand, after the default of an empty cell.
            if (d.column == Column::CASE) expected = "case.txt";
            if (d.column == Column::STATUS) expected = "ok";
            if (d.column == Column::B_DIST) expected = "50";
            if (d.column == Column::INFO_CODES) expected = "1 5 27";
            EXPECT_EQ(row[d.column], expected) << t.cmode << " " << d.name;
        }
    }
}

TEST(BatchRows, ErrorTextStartsEmptyForEveryCase) {
    // 1001 has no text: the form shows nothing, whatever an earlier case showed.
    CalculationResults r = results_with(0, {});
    // The order counts: the case with a text comes first, so that a text kept between calls would
    // show up in the second row.
    r.cells.ERR_VALUE = 1021;
    EXPECT_NE(row_for_results("a", r)[Column::ERR_LONG], "");
    r.cells.ERR_VALUE = 1001;
    EXPECT_EQ(row_for_results("b", r)[Column::ERR_LONG], "");
}

TEST(BatchRows, FlagsAreUpperCaseTOnly) {
    // The code is the offset less 430. The 't' at 432 and the 'X' at 440 would be codes 2 and 10
    // and must not appear; the 'T' at 457 gives 27.
    std::string intstr(459, ' ');
    intstr[431] = 'T';
    intstr[432] = 't';
    intstr[440] = 'X';
    intstr[457] = 'T';
    EXPECT_EQ(information_codes(intstr), (std::vector<std::int32_t>{1, 27}));
    // Text that ends before offset 431 holds no flags. It must give an empty list and not be read
    // past its end, even though it is all 'T'.
    EXPECT_EQ(information_codes(std::string(100, 'T')), std::vector<std::int32_t>{});
}

// Rows are compared whole, so a column lost or shifted on the way through the text fails the test,
// whichever it is.
TEST(BatchRows, ReadBackFromTheirCsv) {
    // One row per kind: a mode of each sign and a failed case. The comma in the second name makes
    // the field need quoting; unquoted it would split in two and shift what follows.
    std::vector<ResultRow> rows = {row_for_results("p.txt", results_with(3, {2, 20})),
                                   row_for_results("l, with comma.txt", results_with(-7, {})),
                                   failed_row("x.txt", "the worker ended by signal 11")};
    std::string text = csv_line(header_fields());
    for (const ResultRow& r : rows) text += csv_line(row_fields(r));
    auto back = rows_from_csv(text);
    ASSERT_TRUE(back) << reason_of(back);
    EXPECT_EQ(*back, rows);
}

TEST(BatchRows, ColumnsAreFoundByNameAndMissingOnesAreEmpty) {
    // The columns stand in another order than the batch writes them, one is unknown and passed
    // over, and the empty line at the end must not count as a row.
    auto back = rows_from_csv("FS,status,case,unknown\n52.46,ok,a.txt,zzz\n\n");
    ASSERT_TRUE(back) << reason_of(back);
    auto& rows = *back;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][Column::CASE], "a.txt");
    EXPECT_EQ(rows[0][Column::FS], "52.46");
    EXPECT_EQ(rows[0][Column::PERMFS], "");
    // Three refusals: no header at all, a header without the case and status columns, and a quoted
    // field that is never closed.
    for (const char* bad : {"", "FS,PERMFS\n1,2\n", "case,status\n\"open\n"}) {
        EXPECT_TRUE(rows_from_csv(bad).failed()) << bad;
    }
}

TEST(BatchRows, ABaselineCutShortIsRefusedNamingItsLine) {
    std::string whole = csv_line(header_fields());
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        whole += csv_line(row_fields(row_for_results(name, results_with(3, {2, 20}))));
    }
    // The uncut text has to read well first; otherwise the refusals below could have another cause
    // than the cut.
    ASSERT_TRUE(rows_from_csv(whole));
    const std::size_t last_row = whole.rfind("c.txt");
    struct Cut {
        std::string what;
        std::string text;
        std::string problem;
    };
    const std::vector<Cut> table = {
        // Within the last field: every field is there, the line end is not.
        {"within the last field", whole.substr(0, whole.size() - 3),
         "line 4 is cut short: no line end follows it"},
        {"within a field", whole.substr(0, last_row + 12),
         "line 4 is cut short: no line end follows it"},
        {"in a quoted field", whole.substr(0, last_row) + "c.txt,ok,\"open\n",
         "line 4: a quoted field is not closed"},
        {"a short row amid others",
         csv_line(header_fields()) + "a.txt,ok\n" + whole.substr(whole.find('\n') + 1),
         "line 2 holds 2 fields where the first line names 25"},
    };
    for (const Cut& c : table) {
        auto read = rows_from_csv(c.text);
        ASSERT_TRUE(read.failed()) << c.what;
        EXPECT_EQ(reason_of(read), c.problem) << c.what;
    }
}

// Where rows_from_csv refuses a torn last line, rows_to_resume drops that row and keeps those
// before it, so that its case can run again. Damage anywhere else is still refused.
TEST(BatchRows, AStoppedRunIsReadBackToBeResumed) {
    const std::vector<ResultRow> rows = {row_for_results("a.txt", results_with(3, {2, 20})),
                                         failed_row("b, with comma.txt", "it hung"),
                                         stopped_row("c.txt", "the batch was stopped")};
    std::string whole = csv_line(header_fields());
    for (const ResultRow& r : rows) whole += csv_line(row_fields(r));
    // The header and the first two rows, up to and including their line end, so that table entries
    // can add a fourth line of their own.
    const std::string two_rows = whole.substr(0, whole.rfind("c.txt"));
    std::string older_header = csv_line(header_fields());
    // Cuts from the last column's name to the end of the text, line end included, which is why the
    // table adds "\n" again. What is left is a header with one column fewer.
    older_header.erase(older_header.rfind(",relative"));
    struct Case {
        std::string what;
        std::string text;
        std::vector<ResultRow> rows;  // when it can be resumed
        std::string problem;          // otherwise
    };
    // Only the last line of the CR LF entry gets the other line end. In the last entry the row
    // begins "d.txt,failed", so the six characters from offset 6 are exactly the status, and
    // "maybe" takes their place.
    const std::vector<Case> table = {
        {"as a stopped run writes it", whole, rows, ""},
        {"with line ends of CR LF", whole.substr(0, whole.size() - 1) + "\r\n", rows, ""},
        // As a run killed outright leaves it: the last row goes, and runs.
        {"the last row without its line end",
         whole.substr(0, whole.size() - 3),
         {rows[0], rows[1]},
         ""},
        {"the last row within a quoted field",
         two_rows + "c.txt,stopped,\"the bat",
         {rows[0], rows[1]},
         ""},
        {"no row yet", csv_line(header_fields()), {}, ""},
        {"empty", "", {}, "the file is empty"},
        {"a header of other columns",
         "case,status\na.txt,ok\n",
         {},
         "the first line is not the line of column names that it writes"},
        {"a header of an older version",
         older_header + "\n",
         {},
         "the first line is not the line of column names that it writes"},
        {"a short row amid others",
         csv_line(header_fields()) + "a.txt,ok\n" + whole.substr(whole.find('\n') + 1),
         {},
         "line 2 holds 2 fields where the first line names 25"},
        {"a status of no run",
         two_rows + csv_line(row_fields(failed_row("d.txt", "x"))).replace(6, 6, "maybe"),
         {},
         "line 4 has the status \"maybe\", which is none of \"ok\", \"failed\" and \"stopped\""},
    };
    for (const Case& c : table) {
        auto read = rows_to_resume(c.text);
        // An empty problem stands for success. A refused text has no rows to look at, hence the
        // continue before the comparison.
        if (!c.problem.empty()) {
            ASSERT_TRUE(read.failed()) << c.what;
            EXPECT_EQ(reason_of(read), c.problem) << c.what;
            continue;
        }
        ASSERT_TRUE(read) << c.what << ": " << reason_of(read);
        EXPECT_EQ(*read, c.rows) << c.what;
    }
}

// The answer has one place per case, in the order of the cases. An ok or failed row fills its
// place, for both are finished; a stopped row leaves it empty, which means that the case is still
// to run.
TEST(BatchRows, AResumedRowTakesThePlaceOfItsCase) {
    const ResultRow a_ok = row_for_results("a.txt", results_with(3, {}));
    const ResultRow a_stopped = stopped_row("a.txt", "stopped");
    const ResultRow b_failed = failed_row("b.txt", "it hung");
    const ResultRow c_stopped = stopped_row("c.txt", "stopped");
    // a.txt is there twice, at places 0 and 2, so a name alone does not settle the place; the
    // order among rows of the same name does.
    const std::vector<std::string> cases = {"a.txt", "b.txt", "a.txt", "c.txt", "d.txt"};
    using Places = std::vector<std::optional<ResultRow>>;
    struct Case {
        std::string what;
        std::vector<ResultRow> rows;
        Places places;        // when every row has its case
        std::string problem;  // otherwise
    };
    // In the second entry the stopped row is the first a.txt and leaves place 0 empty, so a_ok
    // goes to place 2. In the last entry the third a.txt has no case left, and "./b.txt" does not
    // count as "b.txt": names are matched here as they are spelled.
    const std::vector<Case> table = {
        {"in the order of the cases",
         {a_ok, b_failed, a_stopped, c_stopped},
         {a_ok, b_failed, std::nullopt, std::nullopt, std::nullopt},
         ""},
        // The n-th row of a name is the n-th case of that name.
        {"in another order",
         {c_stopped, a_stopped, b_failed, a_ok},
         {std::nullopt, b_failed, a_ok, std::nullopt, std::nullopt},
         ""},
        {"nothing finished", {}, Places(5), ""},
        {"a case of another run",
         {a_ok, failed_row("x.txt", "r")},
         {},
         "it names a case that is not among the inputs: x.txt"},
        {"a case more often than among the inputs",
         {a_ok, a_ok, a_stopped, failed_row("./b.txt", "r")},
         {},
         "it names cases that are not among the inputs: a.txt, ./b.txt"},
    };
    for (const Case& c : table) {
        auto placed = finished_rows_at_cases(c.rows, cases);
        if (!c.problem.empty()) {
            ASSERT_TRUE(placed.failed()) << c.what;
            EXPECT_EQ(reason_of(placed), c.problem) << c.what;
            continue;
        }
        ASSERT_TRUE(placed) << c.what << ": " << reason_of(placed);
        EXPECT_EQ(*placed, c.places) << c.what;
    }
    std::vector<ResultRow> many;
    // Eight unknown names, of which the message lists five and counts the other three, so that it
    // stays short for a long file.
    for (int i = 0; i < 8; ++i) many.push_back(failed_row("x" + std::to_string(i), "r"));
    EXPECT_EQ(reason_of(finished_rows_at_cases(many, cases)),
              "it names cases that are not among the inputs: x0, x1, x2, x3, x4 and 3 more");
}

ResultRow sample_row(const std::string& name) {
    ResultRow r = row_for_results(name, results_with(3, {2, 20}));
    // Replaces the 1001 from results_with, so that the tables below can let an error value appear,
    // 1001 among them.
    r[Column::ERR_VALUE] = "0";
    return r;
}

// Each entry changes one copy of the common row and lists all the differences that must follow, so
// an unexpected extra one fails as well.
TEST(BatchComparison, FindsEachKindOfChange) {
    struct Row {
        std::string what;
        std::function<void(ResultRow&)> change;  // to the current row
        // The largest move that still counts as equal: from 52.46 to 52.96 is within 0.5, while
        // 52.97 is reported as moved by 0.510.
        double tolerance;
        std::vector<std::string> found;
    };
    // The texts are fetched from the functions that supply them, so the expected lines follow
    // their wording.
    std::string no_mode;
    Interface_to_ZIVIZ_O6_DLL::Error_Message(1024, no_mode);
    std::string info_7, info_20;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(7, info_7);
    Interface_to_ZIVIZ_O6_DLL::Info_Message(20, info_20);
    // Tolerance applies to numbers only: co-ordinates differ as text even at 100, and so does a
    // number that became empty. When the status changes, one line tells it and the cells that went
    // with it are not listed.
    const std::vector<Row> table = {
        {"nothing", [](ResultRow&) {}, 0, {}},
        {"field strength within", [](ResultRow& r) { r[Column::FS] = "52.96"; }, 0.5, {}},
        {"field strength beyond",
         [](ResultRow& r) { r[Column::FS] = "52.97"; },
         0.5,
         {"FS 52.46 -> 52.97 (moved by 0.510)"}},
        {"a negative number",
         [](ResultRow& r) { r[Column::PROTM] = "-19.00"; },
         0.01,
         {"PROTM -20.46 -> -19.00 (moved by 1.460)"}},
        {"new error value",
         [](ResultRow& r) { r[Column::ERR_VALUE] = "1024"; },
         0,
         {"error value 0 -> 1024 (" + no_mode + ")"}},
        {"error value without a text",
         [](ResultRow& r) { r[Column::ERR_VALUE] = "1001"; },
         0,
         {"error value 0 -> 1001"}},
        {"flag appeared",
         [](ResultRow& r) { r[Column::INFO_CODES] = "2 7 20"; },
         0,
         {"flag 7 appeared (" + info_7 + ")"}},
        // The micro sign of its text leaves the program in UTF-8 on Linux.
        {"flag went",
         [](ResultRow& r) { r[Column::INFO_CODES] = "2"; },
         0,
         {"flag 20 went (" + output_text(info_20) + ")"}},
        {"co-ordinates",
         [](ResultRow& r) { r[Column::TX_CALC] = "010E0001 50N0000"; },
         100,
         {"TX_CALC 010E0000 50N0000 -> 010E0001 50N0000"}},
        {"a number that went",
         [](ResultRow& r) { r[Column::PRT] = ""; },
         100,
         {"PRT 3.3 -> (empty)"}},
        {"mode", [](ResultRow& r) { r[Column::CMODE] = "-3"; }, 0, {"CMODE 3 -> -3"}},
        {"version and error text are not compared",
         [](ResultRow& r) {
             r[Column::VERSION_NO] = "ZZ9.99";
             r[Column::ERR_LONG] = "other";
         },
         0,
         {}},
        {"crashed now",
         [](ResultRow& r) { r = failed_row(r[Column::CASE], "the worker ended by signal 6"); },
         0,
         {"was ok; now failed: the worker ended by signal 6"}},
        {"stopped now",
         [](ResultRow& r) { r = stopped_row(r[Column::CASE], "the batch was stopped"); },
         0,
         {"was ok; now stopped"}},
        // NaN is beyond no tolerance, yet a number that became one changed.
        {"a number became NaN",
         [](ResultRow& r) { r[Column::FS] = "NaN"; },
         100,
         {"FS 52.46 -> NaN"}},
        {"a number became infinite",
         [](ResultRow& r) { r[Column::PERMFS] = "Inf"; },
         1e300,
         {"PERMFS 32.00 -> Inf"}},
    };
    for (const Row& t : table) {
        ResultRow was = sample_row("a.txt");
        // Both rows start out equal, so whatever is found comes from the change alone.
        ResultRow is = was;
        t.change(is);
        std::vector<std::string> found;
        for (const Difference& d : compare_runs({was}, {is}, t.tolerance)) {
            EXPECT_EQ(d.case_name, "a.txt");
            found.push_back(d.what);
        }
        EXPECT_EQ(found, t.found) << t.what;
    }
}

// A plain test of the distance against the tolerance would miss NaN, since every ordered
// comparison with NaN is false. Such values are equal only when both sides are the same: NaN with
// NaN, but not Inf with -Inf.
TEST(BatchComparison, NumbersThatAreNoFiniteNumbersDifferUnlessAlike) {
    struct Pair {
        std::string was, is;
        bool differ;
    };
    const std::vector<Pair> table = {
        {"50.53", "NaN", true}, {"NaN", "50.53", true},  {"NaN", "NaN", false},
        {"Inf", "-Inf", true},  {"-Inf", "-Inf", false}, {"Inf", "NaN", true},
        {"12.00", "Inf", true}, {"-Inf", "12.00", true},
    };
    for (const Pair& p : table) {
        ResultRow was = sample_row("a.txt"), is = was;
        was[Column::FS] = p.was;
        is[Column::FS] = p.is;
        // With a tolerance of 1e300 no move between ordinary numbers could be reported, so a
        // difference here comes from the NaN or the infinity.
        EXPECT_EQ(compare_runs({was}, {is}, 1e300).size(), p.differ ? 1u : 0u)
            << p.was << " -> " << p.is;
    }
}

// Rows of the same name are paired in their order, the first "a" with the first, whatever stands
// between them. Both lists hold "b" and two of "a"; "new" and "gone" have no partner.
TEST(BatchComparison, MatchesCasesByNameAndCountsThoseOfOneRunOnly) {
    std::vector<ResultRow> baseline = {sample_row("a"), sample_row("b"), sample_row("a"),
                                       sample_row("gone")};
    std::vector<ResultRow> current = {sample_row("new"), sample_row("b"), sample_row("a"),
                                      sample_row("a")};
    current[3][Column::FS] = "99.00";  // the second "a" meets the second "a"
    // The baseline row keeps its numbers under the failed status, while the current one has none.
    // That they still agree shows that the cells of two failed rows are not compared.
    baseline[1][Column::STATUS] = "failed";
    baseline[1][Column::REASON] = "hung";
    current[1] = failed_row("b", "hung");  // failed alike: no difference
    auto d = compare_runs(baseline, current, 0);
    // Differences come in the order of the current run, and the cases of the baseline only follow
    // at the end.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].case_name, "new");
    EXPECT_EQ(d[0].what, "not in the baseline");
    EXPECT_EQ(d[1].case_name, "a");
    EXPECT_EQ(d[1].what, "FS 52.46 -> 99.00 (moved by 46.540)");
    EXPECT_EQ(d[2].case_name, "gone");
    EXPECT_EQ(d[2].what, "in the baseline only");
    // The count is of the cases of this run; the one of the baseline only
    // is named and counted beside them, once.
    EXPECT_EQ(comparison_report(d, 4),
              "new: not in the baseline\na: FS 52.46 -> 99.00 (moved by 46.540)\n"
              "gone: in the baseline only\n2 of 4 cases differ; 1 case is in the baseline only.\n");
    EXPECT_EQ(comparison_report({}, 4), "No differences in 4 cases.\n");
}

TEST(BatchComparison, ControlCharactersArePrintedAsEscapes) {
    // The last entry gives its length, 3 + 1 + 3 = 7, because a string made from the literal alone
    // would end at the zero byte.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"plain name.txt", "plain name.txt"},
        {"a\nNo differences in 9 cases.", "a\\nNo differences in 9 cases."},
        {"tab\there\r", "tab\\there\\r"},
        {"clear\x1b[2J\x07\x7f", "clear\\x1b[2J\\x07\\x7f"},
        {std::string("nul\0end", 7), "nul\\x00end"},
    };
    for (const auto& [text, shown] : table) EXPECT_EQ(terminal_text(text), shown) << shown;
    // U+009B, the one-character escape of some terminals, where the batch
    // writes UTF-8; the micro sign (U+00B5) and other letters stay as they
    // are. In a Windows code page these bytes are letters.
    if (platform::outside_texts_are_utf8()) {
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the 2 of "2J" would become part of \x9B. Both characters begin with the byte C2, so only
        // the second byte tells the control character from the micro sign.
        EXPECT_EQ(terminal_text("csi\xC2\x9B"
                                "2J \xC2\xB5V/m"),
                  "csi\\u009b2J \xC2\xB5V/m");
    }

    std::vector<ResultRow> baseline = {sample_row("a")};
    // The name holds a line end and a sentence like the report's own. Printed as it is, its second
    // half would read as the closing line of the report.
    std::vector<ResultRow> current = {sample_row("a"), sample_row("x\nNo differences in 2 cases.")};
    const std::string report = comparison_report(compare_runs(baseline, current, 0), 2);
    EXPECT_EQ(report,
              "x\\nNo differences in 2 cases.: not in the baseline\n1 of 2 cases differ.\n");
}

// Cases are paired by RELATIVE_PATH where both runs have it, so the same directory may be spelled
// differently each time. The case path itself serves for naming the case in the report.
TEST(BatchComparison, CasesMeetByTheirPathWithinTheInputHoweverItWasSpelled) {
    auto row = [](const std::string& name, const std::string& relative) {
        ResultRow r = sample_row(name);
        r[Column::RELATIVE_PATH] = relative;
        return r;
    };
    // A baseline made from "cases/", this run from "./cases" and from the
    // directory's full path.
    const std::vector<ResultRow> baseline = {row("cases/a.txt", "a.txt"),
                                             row("cases/b.txt", "b.txt")};
    for (const std::string& dir : {std::string("./cases/"), std::string("/home/me/cases/")}) {
        EXPECT_TRUE(
            compare_runs(baseline, {row(dir + "a.txt", "a.txt"), row(dir + "b.txt", "b.txt")}, 0)
                .empty())
            << dir;
    }
    // A baseline from before the relative column: the case paths made plain.
    const std::vector<ResultRow> older = {sample_row("cases/a.txt"), sample_row("cases/b.txt")};
    EXPECT_TRUE(
        compare_runs(older, {row("./cases//a.txt", "a.txt"), row("cases/./b.txt", "b.txt")}, 0)
            .empty());
    // Different cases stay different, each counted once.
    auto d =
        compare_runs(baseline, {row("./cases/a.txt", "a.txt"), row("./cases/c.txt", "c.txt")}, 0);
    // Each case is named as its own run spelled it. Only c.txt counts among the 2 cases of this
    // run; b.txt is counted apart.
    EXPECT_EQ(comparison_report(d, 2),
              "./cases/c.txt: not in the baseline\ncases/b.txt: in the baseline only\n"
              "1 of 2 cases differ; 1 case is in the baseline only.\n");
}

}  // namespace
}  // namespace fsf::batch
