// The batch program run as a user runs it, against the stand-in and against
// libraries that crash or hang on a chosen case. Every expected row is what
// the windowed program's own steps (start-up, recall of the file, calculation
// run, result form) give in this process for the same input, never a number
// written down here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "batch_program.h"
#include "batch_run.h"
#include "batch_test_support.h"
#include "previous_input.h"
#include "result_messages.h"
#include "text_operations.h"

namespace fsf::batch {
namespace {

using namespace test;

// The order counts only for the header, which is compared as a list; the rows are compared as
// maps. Both windowed_row and the expected failed row first set each of these names to an empty
// text, so a column added to the results file has to be added here as well, or the header and the
// rows stop matching.
const std::vector<std::string> kColumns = {
    "case",       "status",     "reason",     "CMODE",   "B_DIST", "ERR_VALUE", "ERR_LONG",
    "VERSION_NO", "FS",         "PERMFS",     "PROTM",   "PRT",    "D_TXRX",    "FS_LINE",
    "BORDIS",     "BORDIR",     "H_TX_TDB",   "HEFF",    "DH",     "CDH",       "TX_CALC",
    "RX_CALC",    "LINE_POINT", "INFO_CODES", "relative"};

// Which control of each result form shows a column's value.
const std::map<std::string, std::string> kOutputP = {
    {"CMODE", "Cmode_TXT"},        {"ERR_VALUE", "Error_TXT"}, {"ERR_LONG", "ERR_Long_TXT"},
    {"VERSION_NO", "Version_TXT"}, {"FS", "FS_TXT"},           {"PERMFS", "PERMFS_TXT"},
    {"PROTM", "PROTM_TXT"},        {"PRT", "PRT_TXT"},         {"D_TXRX", "D_TXT"},
    {"TX_CALC", "TX_N_TXT"},       {"RX_CALC", "RX_N_TXT"},
};
// The same control can stand for another column than on the point-to-point form: FS_TXT shows FS
// there and FS_LINE here. A column that the chosen map leaves out, such as PRT, D_TXRX or RX_CALC
// for a line mode, is expected empty in the row, unless windowed_row fills it from another source.
const std::map<std::string, std::string> kOutputL = {
    {"CMODE", "Cmode_TXT"},       {"ERR_VALUE", "Error_TXT"},
    {"ERR_LONG", "ERR_Long_TXT"}, {"VERSION_NO", "Version_TXT"},
    {"FS_LINE", "FS_TXT"},        {"PERMFS", "PERMFS_TXT"},
    {"PROTM", "PROTM_TXT"},       {"BORDIS", "BORDIS_TXT"},
    {"BORDIR", "BORDIR_TXT"},     {"H_TX_TDB", "H_TX_TDB"},
    {"HEFF", "HEFF_TXT"},         {"DH", "DH_TXT"},
    {"CDH", "CDH_TXT"},           {"TX_CALC", "TX_N_TXT"},
    {"LINE_POINT", "BORCOO_TXT"},
};

// One saved input, described by what differs from a default CalculationCase. write_samples
// composes the bytes of the file from it, and edit, where it is set, changes those bytes last, so
// it can leave contents that composing the case would not give.
struct Sample {
    // The tests hand over the whole directory and compare the rows by index, so the names have to
    // sort in the order of the table; hence the prefixes by number or letter.
    std::string file;
    std::int32_t CMODE;
    std::int32_t B_DIST;
    // Applied in this order over the defaults; a field not named here keeps its default.
    std::vector<std::pair<Field, std::string>> fields;
    // A file edited by hand afterwards: its bytes as the editor leaves them.
    std::function<std::string(std::string)> edit = nullptr;
};

// Replaces the first `from` in the text by `to`.
std::function<std::string(std::string)> replaced(std::string from, std::string to) {
    // The two texts are captured by value because the parameters are gone by the time the edit
    // runs. For the sample with mode 4, "4,0,0," at the head of the first line becomes "4,7,0,",
    // which makes the second number, D_YN, a 7.
    return [from, to](std::string text) {
        // A text that is not found counts as a test failure, since the sample would otherwise be
        // written unedited and the test would pass without trying the edit.
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
}

// Turns the description into a case that can be composed. The same function serves every sample
// that write_samples writes, sound or faulty.
CalculationCase case_of(const Sample& s) {
    CalculationCase c;
    c.CMODE = s.CMODE;
    c.B_DIST = s.B_DIST;
    for (const auto& [field, text] : s.fields) c.set(field, text);
    return c;
}

// Point-to-point and line modes, sound and faulty records.
const std::vector<Sample> kStandInSamples = {
    {"01_p0_defaults.txt", 0, 0, {}},
    {"02_p3_power.txt", 3, 0, {{Field::TX_P, "0020.0"}, {Field::H_TX, "0100"}}},
    {"03_p9_far.txt", 9, 0, {{Field::RX_COORD, "011E000051N0000"}, {Field::I_PFS, " 45.5"}}},
    {"04_p5_close.txt", 5, 0, {{Field::RX_COORD, "010E000150N0001"}, {Field::TX_EI, "I"}}},
    {"05_l1_on_line.txt", -1, 0, {{Field::C_TO, "xyz"}, {Field::C_FR, "d"}}},
    {"06_l3_50km.txt", -3, 50, {{Field::C_TO, "XYZ"}, {Field::TX_HANT, "0037"}}},
    {"07_l8_range.txt", -8, -1, {{Field::C_TO, "XYZ"}}},
    {"08_l5_no_line.txt", -5, 0, {{Field::C_TO, "QQQ"}}},
    {"09_bad_mode.txt", 12, 0, {}},
    {"10_bad_coordinates.txt", 0, 0, {{Field::TX_COORD, "999E000050N0000"}}},
    {"11_antenna_999.txt", 2, 0, {{Field::TX_ATH, "999xx99"}, {Field::DSEA_I, "00500"}}},
    // By hand: a D_YN of 7, which the recall shows as "N" and makes 1, and a
    // lower-case east letter, which the letter's box check upper-cases.
    {"12_hand_edited.txt", 4, 0, {}, replaced("4,0,0,", "4,7,0,")},
    {"13_hand_edited.txt", -2, 0, {{Field::C_TO, "XYZ"}}, replaced("\"010E", "\"010e")},
};

// A PATH.DAT as people write it: lower case, blanks around the "=".
std::string path_dat() {
    // The three keys differ in case and in the blanks on either side of the sign, so a reader that
    // takes one spelling alone would lose a path. The border path comes from BORDER_DATA_DIR, the
    // other two are fixed texts.
    return std::string("topo = /data/topo\r\nborder= ") + BORDER_DATA_DIR +
           "\r\nMorpho=/data/morpho\r\n";
}

// Gives the numbers of the flags that are set, in ascending order with one blank between them and
// none at the ends: flags 3 and 16 give "3 16", no flag gives an empty text. The record must reach
// at least index 457, where flag 27 stands, because the index is not checked.
std::string information_codes_of(const std::string& INTSTR) {
    std::string out;
    for (int code = 1; code <= 27; ++code) {
        // Code 1 stands at index 431 and code 16 at index 446; anything but a capital T counts as
        // not set.
        if (INTSTR[431 + code - 1] != 'T') continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(code);
    }
    return out;
}

using Row = std::map<std::string, std::string>;

// The row of a case file as the windowed program, started in `program_dir`,
// shows it after recalling the file.
Row windowed_row(const fs::path& file, const std::string& library, const fs::path& program_dir) {
    // This calls the library in the test's own process, so it must not be used for a case on which
    // the library crashes or hangs.
    WindowedRun run = windowed_run(file, program_dir, library);
    // The sign of the mode decides both which map of controls is read below and how many
    // information lines the form has.
    const bool line = run.results.cells.CMODE < 0;
    std::map<std::string, std::string> by_control;
    for (const auto& [control, text] : run.texts) {
        // Should two controls reduce to the same name, emplace keeps the text of the first.
        by_control.emplace(result_control_name(control), text);
    }

    Row row;
    // With each column present from the start, the row has the same keys as a record read from the
    // CSV; a key left out would make the two maps unequal even where the cell is empty.
    for (const std::string& column : kColumns) row[column] = "";
    row["case"] = case_column(file);
    // An error value from the library does not make a case fail: a sample with mode 12 is expected
    // as "ok" with its ERR_VALUE filled in. The status "failed" is for cases that gave no result
    // at all.
    row["status"] = "ok";
    // The name alone is enough because the samples lie directly in the input directory, not in a
    // directory below it.
    row["relative"] = file.filename().string();
    for (const auto& [column, control] : line ? kOutputL : kOutputP) {
        // at() throws if the form has no such control, so a renamed control ends the test instead
        // of leaving an empty cell that might match.
        row[column] = by_control.at(control);
    }
    // The distance and the codes are not in the maps of controls; they come from the cells and the
    // record that the run left behind.
    row["B_DIST"] = std::to_string(run.results.cells.B_DIST);
    row["INFO_CODES"] = information_codes_of(run.results.INTSTR);

    // The codes decode to the information lines of the form, in order.
    std::istringstream codes(row["INFO_CODES"]);
    int code = 0;
    // The codes are read back one by one and the k-th is compared with the k-th information line.
    // With "3 16" the message of code 3 must stand in INFO_TXT1 and that of 16 in INFO_TXT2. Codes
    // beyond the fourth on a line form, or the eighth on the other, have no control and are not
    // compared.
    for (std::size_t k = 1; codes >> code && k <= (line ? 4u : 8u); ++k) {
        std::string text;
        Interface_to_ZIVIZ_O6_DLL::Info_Message(code, text);
        EXPECT_EQ(text, by_control.at("INFO_TXT" + std::to_string(k))) << file;
    }
    return row;
}

// The bytes come from last_input_contents, so a sample without an edit has the form of an input
// saved by the program itself. An edit gets the finished bytes, line ends and quotes included.
void write_samples(const fs::path& dir, const std::vector<Sample>& samples) {
    fs::create_directories(dir);
    for (const Sample& s : samples) {
        const CalculationCase c = case_of(s);
        std::string bytes = last_input_contents(c, c.compose_intstr());
        write_file(dir / s.file, s.edit ? s.edit(bytes) : bytes);
    }
}

// The rows of the samples in `dir` as the windowed program shows them.
std::vector<Row> windowed_rows(const fs::path& dir, const std::vector<Sample>& samples,
                               const std::string& library, const fs::path& program_dir) {
    std::vector<Row> rows;
    for (const Sample& s : samples)
        rows.push_back(windowed_row(dir / s.file, library, program_dir));
    return rows;
}

// The expected rows are worked out once, in this process, and each variant of the command line
// must then give those same rows. So neither the number of workers, nor the way the path file is
// found, nor the default library may change a cell.
TEST(BatchProgram, CasesGiveTheRowsOfTheWindowedProgram) {
    ScratchDir dir("stand_in");
    write_samples(dir / "cases", kStandInSamples);
    // The same contents go to three places: this file for --path-file, the one in data for
    // --data-dir, and the one in windowed for the expected rows. They have to stay alike, since
    // the runs would otherwise work with different paths.
    write_file(dir / "paths.dat", path_dat());
    fs::create_directories(dir / "data");
    write_file(dir / "data" / "PATH.DAT", path_dat());
    fs::create_directories(dir / "windowed");
    write_file(dir / "windowed" / "PATH.DAT", path_dat());

    const std::vector<Row> expected =
        windowed_rows(dir / "cases", kStandInSamples, STAND_IN_LIBRARY, dir / "windowed");
    // Sound cases of both families, so that the rows compared hold results.
    auto sound = [&](int from, int to) {
        // Counts the rows without an error in the half-open range from..to. The ranges used below
        // are positions in kStandInSamples: 0 to 3 are point-to-point and 4 to 7 are line modes,
        // so a sample put in before the eighth shifts them.
        return std::count_if(expected.begin() + from, expected.begin() + to,
                             [](const Row& r) { return r.at("ERR_VALUE") == "0"; });
    };
    EXPECT_GE(sound(0, 4), 2);
    EXPECT_GE(sound(4, 8), 2);
    // The hand-edited files are taken as the recall takes them.
    EXPECT_EQ(windowed_run(dir / "cases" / "12_hand_edited.txt", dir / "windowed", STAND_IN_LIBRARY)
                  .c.D_YN,
              1);
    // The first four characters of the coordinate are the degrees and the letter, so a recall that
    // kept the hand-typed "010e" would show here. The check is made on the recalled case itself
    // and does not depend on the library's answer.
    EXPECT_EQ(windowed_run(dir / "cases" / "13_hand_edited.txt", dir / "windowed", STAND_IN_LIBRARY)
                  .c.get(Field::TX_COORD)
                  .substr(0, 4),
              "010E");

    const std::string cases = (dir / "cases").string();
    struct Variant {
        std::string what;
        std::vector<std::string> arguments;
    };
    const std::vector<Variant> variants = {
        {"path file, three workers",
         {cases, "--library", STAND_IN_LIBRARY, "--path-file", (dir / "paths.dat").string(), "-j",
          "3"}},
        {"data directory, one worker",
         {cases, "--library", STAND_IN_LIBRARY, "--data-dir", (dir / "data").string(), "--jobs",
          "1"}},
        // The library beside the program is the windowed program's.
        {"default library", {cases, "--data-dir", (dir / "data").string()}},
    };
    for (const Variant& v : variants) {
        ProgramRun run = run_program(v.arguments, dir.path());
        EXPECT_EQ(run.status, 0) << v.what << "\n" << run.err;
        auto rows = csv_records(run.out);
        // The count has to be asserted before the loop, which indexes expected by the position in
        // rows.
        ASSERT_EQ(rows.size(), expected.size()) << v.what << "\n" << run.out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], expected[i]) << v.what << ", row " << i;
        }
        // The first line names the columns, in their order.
        EXPECT_EQ(parse_csv(run.out)->front(), kColumns);
    }
}

// A library that misbehaves on the case with power 0666.0; the slow case
// comes first, so that the workers finish out of order.
const std::vector<Sample> kMisbehaviourSamples = {
    {"a_slow.txt", 0, 0, {{Field::TX_P, "0555.0"}}},
    {"b_p.txt", 3, 0, {{Field::TX_P, "0010.0"}}},
    {"c_l.txt", -3, 25, {{Field::TX_P, "0020.0"}, {Field::C_TO, "abc"}}},
    {"d_chosen.txt", -1, 0, {{Field::TX_P, "0666.0"}}},
    {"e_p.txt", 7, 0, {{Field::TX_P, "0030.0"}}},
    {"f_bad_mode.txt", 12, 0, {{Field::TX_P, "0040.0"}}},
};

// The reason of a worker that the crash library ended.
std::string crash_reason() {
#if defined(_WIN32)
    // The exception code is an unsigned 32-bit value, 0xC0000005, while signal_text is given an
    // int; the cast turns it into -1073741819.
    return "the worker ended by " +
           platform::signal_text(static_cast<int>(EXCEPTION_ACCESS_VIOLATION));
#else
    return "the worker ended by " + platform::signal_text(SIGSEGV);
#endif
}

// Runs both libraries with each set of worker options, six runs in all. In each, the chosen case
// must give a failed row with its reason, and the other five must give what the windowed steps
// give with the same library.
TEST(BatchProgram, CrashAndHangFailOnlyTheirCase) {
    struct Misbehaviour {
        std::string what;
        std::string library;
        std::string reason;
    };
    const std::vector<Misbehaviour> table = {
        {"crash", CRASH_LIBRARY, crash_reason()},
        {"hang", HANG_LIBRARY, timeout_reason(kHangTimeout)},
    };
    // One case per worker; and several, the chosen case last of its worker
    // (4 per worker) or first, with cases after it (3 per worker), which
    // then run in a worker of their own.
    const std::vector<std::vector<std::string>> workers = {
        {"--jobs", "3"},
        {"--jobs", "1", "--cases-per-worker", "4"},
        {"--jobs", "2", "--cases-per-worker", "3"},
    };
    // One index walks through all the pairs: the quotient picks the library and the remainder the
    // worker options. Index 4 gives 4 / 3 = 1, the hanging library, and 4 % 3 = 1, one job with
    // four cases per worker.
    for (std::size_t run_index = 0; run_index < table.size() * workers.size(); ++run_index) {
        const Misbehaviour& m = table[run_index / workers.size()];
        // The six samples fall to the workers in order: four per worker make a to d and then e and
        // f, three per worker make a to c and then d to f. That is what puts the chosen case last
        // in one run and first in the other.
        const std::vector<std::string>& worker_options = workers[run_index % workers.size()];
        ScratchDir dir("misbehaviour_" + m.what);
        write_samples(dir / "cases", kMisbehaviourSamples);
        // Without PATH.DAT and DRIVE.DAT the path fields keep their defaults.
        fs::create_directories(dir / "no_data_files");
        // Left empty, like no_data_files, so that the windowed steps and the batch both work with
        // the default path fields.
        fs::create_directories(dir / "windowed");
        // The steady clock is not moved by a change of the system time, which could otherwise push
        // the measured time across either limit below.
        auto started = std::chrono::steady_clock::now();
        std::vector<std::string> arguments = {(dir / "cases").string(),
                                              "--library",
                                              m.library,
                                              "--timeout",
                                              hang_timeout_option(),
                                              "--data-dir",
                                              (dir / "no_data_files").string(),
                                              "-o",
                                              (dir / "out.csv").string()};
        arguments.insert(arguments.end(), worker_options.begin(), worker_options.end());
        const std::string what = m.what + " " + worker_options.back();
        ProgramRun run = run_program(arguments, dir.path());
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.status, 1) << what << "\n" << run.err;
        if (m.what == "hang") {
            // The hung case ends at its limit, not before it, nor at the
            // default of 60 s.
            EXPECT_GE(took, kHangTimeout) << what;
            EXPECT_LT(took, std::chrono::seconds(50)) << what;
        }
        // With -o the rows go to the file, and nothing of them may appear on the standard output
        // too.
        EXPECT_EQ(run.out, "") << what;

        auto rows = csv_records(file_bytes(dir / "out.csv"));
        ASSERT_EQ(rows.size(), kMisbehaviourSamples.size()) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Sample& s = kMisbehaviourSamples[i];
            const fs::path file = dir / "cases" / s.file;
            if (s.file == "d_chosen.txt") {
                // Apart from the names, the status and the reason, the row is expected empty. That
                // includes CMODE and B_DIST, although the input file holds them.
                Row failed;
                for (const std::string& column : kColumns) failed[column] = "";
                failed["case"] = case_column(file);
                failed["relative"] = s.file;
                failed["status"] = "failed";
                failed["reason"] = m.reason;
                EXPECT_EQ(rows[i], failed) << what;
                // The chosen case must not reach windowed_row below: the library would crash or
                // hang the test program itself.
                continue;
            }
            // The slow first case may end after later ones, yet its row must still come first, as
            // the index shows.
            EXPECT_EQ(rows[i], windowed_row(file, m.library, dir / "windowed"))
                << what << ", row " << i;
        }
    }
}

// Edits a results file: `column` of the row of `file` becomes `text`.
std::string edited(const std::string& csv, const std::string& file, const std::string& column,
                   const std::string& text) {
    // The text must parse, as the result is dereferenced unchecked. This is a copy of the records,
    // which are changed in place and written out again with csv_line.
    auto records = *parse_csv(csv);
    const auto& header = records.front();
    // The column and "case" must both be in the header: for an unknown name find gives the end,
    // and the index would lie past the last cell of each row.
    std::size_t c = std::find(header.begin(), header.end(), column) - header.begin();
    std::size_t k = std::find(header.begin(), header.end(), "case") - header.begin();
    std::string out;
    for (auto& r : records) {
        // The header passes through this loop too but stays as it is, because its cell in the case
        // column is the word "case" and not the name of a file.
        if (fs::path(r[k]).filename() == file) r[c] = text;
        out += csv_line(r);
    }
    return out;
}

// The baseline is a real run of the same cases, and one cell of it is edited for each entry of the
// table. The edit plays the older result, so the report must read from the edited value to the
// present one. No sample here has the power 0666.0, so the library answers all three.
TEST(BatchProgram, ComparisonReportsWhatDiffersAndPassesWithinTheTolerance) {
    ScratchDir dir("compare");
    const std::vector<Sample> samples = {
        {"p.txt", 3, 0, {{Field::TX_P, "0010.0"}}},
        {"l.txt", -4, 0, {{Field::TX_P, "0012.0"}}},
        {"bad_mode.txt", 12, 0, {{Field::TX_P, "0006.0"}}},
    };
    write_samples(dir / "cases", samples);
    const std::vector<std::string> run_cases = {(dir / "cases").string(), "--library",
                                                CRASH_LIBRARY};
    // Copies the common arguments each time, so that the options of one run do not pile up in the
    // next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = run_cases;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    ProgramRun first = run_program(with({"-o", (dir / "baseline.csv").string()}), dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string baseline = file_bytes(dir / "baseline.csv");
    std::map<std::string, Row> rows;
    for (Row& r : csv_records(baseline)) rows[fs::path(r["case"]).filename().string()] = r;
    ASSERT_EQ(rows.size(), 3u);
    const std::string fs_now = rows["p.txt"]["FS"];
    const double fs_value = std::stod(fs_now);
    // Rounded to two decimals as the results are: a field strength of 60.25 now gives a baseline
    // of 59.95, and the report has to call that a move of 0.300.
    const std::string fs_before = picture_formatted(fs_value - 0.3, "###0.00");
    const std::string error_now = rows["bad_mode.txt"]["ERR_VALUE"];
    // If the mode were accepted, the value edited to 0 would equal the present one and the entry
    // for a new error would have nothing to report.
    ASSERT_NE(error_now, "0");
    std::string error_text;
    // The wording is fetched from the same decoder that the program has, so a changed message text
    // needs no change here.
    Interface_to_ZIVIZ_O6_DLL::Error_Message(std::stoi(error_now), error_text);
    const std::string flags_now = rows["l.txt"]["INFO_CODES"];
    // The entry below replaces the first flag and keeps the rest, so there must be a rest. With
    // flags "3 7 16" the baseline becomes "26 7 16", and the report must say that 3 appeared and
    // 26 went, in that order.
    ASSERT_NE(flags_now.find(' '), std::string::npos) << "two flags at least";
    const std::string first_flag = flags_now.substr(0, flags_now.find(' '));
    const std::string other_flags = flags_now.substr(flags_now.find(' ') + 1);
    const int gone = first_flag == "26" ? 25 : 26;  // a code the library did not set
    std::string appeared_text, gone_text;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(std::stoi(first_flag), appeared_text);
    Interface_to_ZIVIZ_O6_DLL::Info_Message(gone, gone_text);

    struct Case {
        std::string what;
        std::string baseline;
        std::string tolerance;
        int status;
        std::vector<std::string> lines;  // the report, the closing count last
    };
    const std::string p = case_column(dir / "cases" / "p.txt");
    const std::string l = case_column(dir / "cases" / "l.txt");
    const std::string bad = case_column(dir / "cases" / "bad_mode.txt");
    // The same move of 0.3 is tried with three tolerances: 0.5 passes, 0.1 is reported with status
    // 1, and 0.3 itself passes. The difference of two such decimals can come out slightly above
    // 0.3 in a double, and the last of these must pass all the same.
    const std::vector<Case> table = {
        {"unchanged", baseline, "0", 0, {"No differences in 3 cases."}},
        {"field strength moved within the tolerance",
         edited(baseline, "p.txt", "FS", fs_before),
         "0.5",
         0,
         {"No differences in 3 cases."}},
        {"field strength moved beyond the tolerance",
         edited(baseline, "p.txt", "FS", fs_before),
         "0.1",
         1,
         {p + ": FS " + fs_before + " -> " + fs_now + " (moved by 0.300)", "1 of 3 cases differ."}},
        {"moved by exactly the tolerance",
         edited(baseline, "p.txt", "FS", fs_before),
         "0.3",
         0,
         {"No differences in 3 cases."}},
        {"a new error value",
         edited(baseline, "bad_mode.txt", "ERR_VALUE", "0"),
         "0",
         1,
         {bad + ": error value 0 -> " + error_now + " (" + error_text + ")",
          "1 of 3 cases differ."}},
        {"a flag appeared and one went",
         edited(baseline, "l.txt", "INFO_CODES", std::to_string(gone) + " " + other_flags),
         "0",
         1,
         {l + ": flag " + first_flag + " appeared (" + appeared_text + ")",
          l + ": flag " + std::to_string(gone) + " went (" + gone_text + ")",
          "1 of 3 cases differ."}},
        {"a case that failed before",
         edited(edited(baseline, "p.txt", "status", "failed"), "p.txt", "reason", "it hung"),
         "0",
         1,
         {p + ": was failed: it hung; now ok", "1 of 3 cases differ."}},
    };
    for (const Case& r : table) {
        write_file(dir / "edited.csv", r.baseline);
        ProgramRun run = run_program(
            with({"--compare", (dir / "edited.csv").string(), "--tolerance", r.tolerance}),
            dir.path());
        EXPECT_EQ(run.status, r.status) << r.what << "\n" << run.err;
        std::string expected;
        for (const std::string& line : r.lines) expected += line + "\n";
        // The whole output is compared, not searched, so an extra line, another order or a wrong
        // closing count fails the entry.
        EXPECT_EQ(run.out, expected) << r.what;
    }
}

#ifndef _WIN32
// A case's name, as the file system gives it, may hold a line end or a
// terminal's command: printed raw, a name could write a false closing line
// or clear the screen. The CSV keeps the name as it is.
TEST(BatchProgram, NamesArePrintedWithTheirControlCharactersEscaped) {
    ScratchDir dir("control_names");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "a.txt", CalculationCase());
    // A hexadecimal escape takes in all the hexadecimal digits that follow it; here it ends at the
    // bracket, which is not one. Another character in its place could change the byte.
    const std::string odd = "b\nNo differences in 2 cases.\x1b[2J.txt";
    // The baseline is made before the oddly named file exists, so that the comparison has to print
    // its name as a case not in the baseline.
    ProgramRun first = run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY, "-o",
                                    (dir / "baseline.csv").string()},
                                   dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    write_case(dir / "cases" / odd, CalculationCase());
    // This file is not created. Its name holds a carriage return and the sequence that sets a
    // terminal's title, and it is there to be printed in the refusal.
    const std::string missing = (dir / "gone\rwith\x1b]0;title\x07.txt").string();
    ProgramRun run = run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY,
                                  "--compare", (dir / "baseline.csv").string()},
                                 dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    // The doubled backslashes make plain text: the name must be shown with a backslash and an n in
    // place of the line end, and with \x1b in place of the escape character.
    const std::string shown =
        (dir / "cases").string() + "/b\\nNo differences in 2 cases.\\x1b[2J.txt";
    EXPECT_NE(run.out.find(shown + ": not in the baseline\n"), std::string::npos) << run.out;
    // A raw line end in the name would put its second half at the start of a line, where it would
    // read as a closing line of the report.
    EXPECT_EQ(run.out.find("\nNo differences"), std::string::npos) << run.out;
    ProgramRun refused = run_program({missing, "--library", STAND_IN_LIBRARY}, dir.path());
    EXPECT_EQ(refused.status, kCannotRun) << refused.err;
    EXPECT_NE(refused.err.find((dir / "gone\\rwith\\x1b]0;title\\x07.txt").string() +
                               ": there is no such file\n"),
              std::string::npos)
        << refused.err;
    // The line end is not among the characters checked here, since the messages themselves end
    // with it.
    for (const std::string& printed : {run.out, run.err, refused.err}) {
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
        EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
    }
}
#endif

TEST(BatchProgram, UnreadableInputsAreFailedRowsWithTheirReason) {
    ScratchDir dir("unreadable");
    // Neither this directory nor the hidden file below may give a row: the count expected later is
    // the sound case and the broken ones alone.
    fs::create_directories(dir / "cases" / "subdirectory");
    write_case(dir / "cases" / "1_sound.txt", CalculationCase());
    write_file(dir / "cases" / ".hidden", "not a case");
    // Listed in the order of their names, after the sound case, so that entry i belongs to row i +
    // 1. The last has a mode of 99999999999, more than the 2147483647 that a 32-bit number can
    // hold.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"2_words.txt", "this is no saved input\r\n"},
        {"3_first_line_only.txt", "0,0,0,0.1\r\n"},
        {"4_empty.txt", ""},
        {"5_mode_too_large.txt", "99999999999,0,0,0.1\r\n\"x\"\r\n"},
    };
    for (const auto& [name, bytes] : broken) write_file(dir / "cases" / name, bytes);

    ProgramRun run =
        run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY}, dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    auto rows = csv_records(run.out);
    ASSERT_EQ(rows.size(), 1 + broken.size()) << run.out;
    EXPECT_EQ(rows[0]["status"], "ok");
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const std::string name = case_column(dir / "cases" / broken[i].first);
        // The expected reason comes from the reader itself, given the same bytes, so the test
        // holds the program to the reader's own wording. The assertion after it makes sure that
        // the bytes are indeed refused.
        Outcome<StoredInput> read = read_stored_input(broken[i].second);
        ASSERT_FALSE(read) << broken[i].first;
        const std::string reason = "it cannot be used: " + reason_of(read);
        EXPECT_EQ(rows[i + 1]["case"], name);
        EXPECT_EQ(rows[i + 1]["status"], "failed");
        EXPECT_EQ(rows[i + 1]["reason"], reason);
        // The message names the file and the reason.
        EXPECT_NE(run.err.find(name + ": " + reason + "\n"), std::string::npos) << run.err;
    }
}

TEST(BatchProgram, OptionsThatCannotServeEndWithStatusTwo) {
    ScratchDir dir("options");
    write_case(dir / "a.txt", CalculationCase());
    write_file(dir / "no_results.csv", "just,some,words\n");
    // As a killed run leaves its results: the last row without its end.
    write_file(dir / "cut.csv", csv_line(header_fields()) + "a.txt,ok,,3,0,0");
    const std::string a = (dir / "a.txt").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // in the messages
    };
    // Each entry is refused for one reason, and the text beside it must occur in the messages.
    // Where it is the bare name of an option, the rest of the wording is left open.
    const std::vector<Case> table = {
        {{}, "no input is given"},
        {{a, "--jobs", "0"}, "--jobs"},
        {{a, "--timeout", "-1"}, "--timeout"},
        {{a, "--timeout", "1e300"}, "--timeout"},
        {{a, "--tolerance", "0.1"}, "--tolerance"},
        // NaN passes every comparison with a bound: a NaN tolerance would
        // hide every change, a NaN time limit fail every case.
        {{a, "--compare", a, "--tolerance", "nan"},
         "--tolerance: \"nan\" is not a number of 0 or more"},
        {{a, "--compare", a, "--tolerance", "1,5"},
         "--tolerance: \"1,5\" could be one number with a decimal comma"},
        {{a, "--compare", a, "--tolerance", "FS=1,FS=5"}, "--tolerance: two tolerances for FS"},
        {{a, "--timeout", "nan"},
         "--timeout: \"nan\" is not a number of seconds from 0.001 to 604800"},
        {{a, "--timeout", "inf"}, "--timeout"},
        {{a, "--jobs", "1.5"}, "--jobs"},
        {{a, "--cases-per-worker", "33"},
         "--cases-per-worker: \"33\" is not a whole number from 1 to 32"},
        {{a, "--compare", (dir / "cut.csv").string()}, "line 2 is cut short"},
        {{a, "--compare", (dir / "cut.csv").string(), "-o", "-"}, "-o"},
        {{a, "--data-dir", (dir / "nowhere").string()}, "--data-dir"},
        {{a, "--data-dir", dir.string(), "--path-file", a}, "--path-file"},
        {{a, "--library", (dir / "nowhere.so").string()}, "nowhere.so is not a file"},
        {{a, "--path-file", (dir / "nowhere.dat").string()}, "nowhere.dat is not a file"},
        {{a, "--compare", (dir / "nowhere.csv").string()},
         "nowhere.csv cannot be read: there is no such file"},
        {{a, "--compare", (dir / "no_results.csv").string()}, "is no results file"},
        {{a, "-o", (dir / "nowhere" / "out.csv").string()}, "cannot be written"},
    };
    for (const Case& r : table) {
        ProgramRun run = run_program(r.arguments, dir.path());
        EXPECT_EQ(run.status, 2) << r.message << "\n" << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.starts_with("fieldstrength-batch: ")) << run.err;
        // The start of the CSV header must not be on the standard output: the refusal comes before
        // any results are written.
        EXPECT_EQ(run.out.find("case,status"), std::string::npos) << r.message;
    }
}

TEST(BatchProgram, ProgressIsALiveLineASummaryOrNothing) {
    ScratchDir dir("progress");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "a.txt", CalculationCase());
    write_case(dir / "cases" / "b.txt", CalculationCase());
    // The one case that fails, which gives the counts in the expected summary and a message that
    // must survive in all three displays.
    write_file(dir / "cases" / "c.txt", "no input\r\n");
    fs::create_directories(dir / "data");
    write_file(dir / "data" / "DRIVE.DAT", "D\r\n");
    BatchOptions options;
    options.inputs = {(dir / "cases").string()};
    options.library = STAND_IN_LIBRARY;
    options.data_dir = dir / "data";
    options.jobs = 2;
    const std::string unreadable = case_column(dir / "cases" / "c.txt") + ": it cannot be used";

    options.progress = ProgressDisplay::none;
    InProcess quiet = batch_in_process(options, nullptr);
    // Without a display the failed case still shows in the status and in its message; the counts
    // alone are left out. The output of this run is the measure for the two that follow.
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err.find("done"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find(unreadable), std::string::npos) << quiet.err;

    // One line at the end, nothing redrawn.
    options.progress = ProgressDisplay::summary;
    InProcess summary = batch_in_process(options, nullptr);
    EXPECT_EQ(summary.status, 1);
    EXPECT_EQ(summary.out, quiet.out);
    EXPECT_EQ(summary.err.find('\r'), std::string::npos) << summary.err;
    // The search starts one character before the final line end, so it finds the end of the line
    // before. In "x\nab\n", of 5 characters, it starts at 3, finds 1 and gives 2, the start of
    // "ab". With a single line nothing is found, and npos + 1 wraps to 0, the start of the text.
    const std::size_t last_line = summary.err.rfind('\n', summary.err.size() - 2) + 1;
    const std::string line = summary.err.substr(last_line);
    EXPECT_TRUE(line.starts_with("3 done, 1 failed, in ")) << line;
    EXPECT_TRUE(line.ends_with(" s\n")) << line;

    // Counts, rate, elapsed time and time left redrawn in place, the summary
    // standing last on a line of its own, the messages not lost among them.
    options.progress = ProgressDisplay::live;
    // One job has the cases end one after another, so that a state with a single case done exists
    // to be drawn.
    options.jobs = 1;
    InProcess live = batch_in_process(options, nullptr);
    EXPECT_EQ(live.status, 1);
    // How progress is shown must not touch the results: the rows are the same bytes as in the run
    // without a display, although the number of jobs differs.
    EXPECT_EQ(live.out, quiet.out);
    EXPECT_NE(live.err.find("\r1 of 3 done, "), std::string::npos) << live.err;
    // The elapsed time is the machine's: its form alone is known.
    EXPECT_TRUE(std::regex_search(live.err, std::regex(" cases/s, [0-9]+:[0-5][0-9] elapsed")))
        << live.err;
    EXPECT_NE(live.err.find(unreadable), std::string::npos) << live.err;
    // What the terminal shows last: the line after the last carriage return
    // or line end (a message may stand between the progress and the summary).
    const std::string last =
        live.err.substr(live.err.find_last_of("\r\n", live.err.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("3 done, 1 failed, in ")) << live.err;
    EXPECT_TRUE(last.ends_with(" s\n")) << live.err;
}

TEST(BatchProgram, AStopLeavesEveryCaseLeftAsAStoppedRow) {
    ScratchDir dir("stop");
    write_case(dir / "a.txt", CalculationCase());
    write_case(dir / "b.txt", CalculationCase());
    BatchOptions options;
    options.inputs = {(dir / "a.txt").string(), (dir / "b.txt").string()};
    options.library = STAND_IN_LIBRARY;
    options.data_dir = dir.path();
    // The stop is already set when the batch begins, so the outcome does not depend on how far the
    // workers get before it is noticed.
    std::atomic<int> stop{SIGTERM};
    InProcess run = batch_in_process(options, &stop);
    // The shell's convention for a program ended by a signal: SIGTERM is 15, so the status is 143
    // and cannot be taken for the 1 of failed cases or the 2 of a refused run.
    EXPECT_EQ(run.status, 128 + SIGTERM);
    auto rows = csv_records(run.out);
    // Cases that were not calculated still get their rows, so the results file accounts for all
    // the inputs even after a stop.
    ASSERT_EQ(rows.size(), 2u);
    for (Row& r : rows) {
        EXPECT_EQ(r["status"], "stopped");
        EXPECT_EQ(r["reason"], "the batch was stopped before this case ended");
    }
}

}  // namespace
}  // namespace fsf::batch
