#include "calculation_run.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

#include "failure_text.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "scratch_directory.h"

namespace fsf {
namespace {

using test::failure_text;

namespace fs = std::filesystem;

// The recorder's own variables, reached in the copy of the library that
// the run loads too.
struct Recorder {
#if defined(_WIN32)
    void* handle = LoadLibraryA(RECORDER_LIBRARY);
    template <typename T>
    T& symbol(const char* name) {
        return *reinterpret_cast<T*>(GetProcAddress(static_cast<HMODULE>(handle), name));
    }
    static std::string failure() { return "error " + std::to_string(GetLastError()); }
#else
    void* handle = dlopen(RECORDER_LIBRARY, RTLD_NOW);
    template <typename T>
    T& symbol(const char* name) {
        return *static_cast<T*>(dlsym(handle, name));
    }
    static std::string failure() { return dlerror(); }
#endif
};

class CalculationRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(recorder.handle, nullptr) << Recorder::failure();
        recorder.symbol<int>("recorder_calls") = 0;
        recorder.symbol<int>("recorder_action") = 0;
    }
    Recorder recorder;
    CalculationCase c;
    CalculationResults results;
    SharedLibrary library = SharedLibrary::at_path(RECORDER_LIBRARY);
};

// Each cell of the call by the name the result forms know it by, and the
// argument number that the recorder writes into the cell behind that argument.
void expect_every_cell_holds_its_argument_number(const LibraryCells& c) {
    struct Row {
        // One constructor per type of cell, so that none is narrowed.
        Row(int n, const char* cell, std::int32_t v) : number(n), name(cell), value(v) {}
        Row(int n, const char* cell, float v) : number(n), name(cell), value(v) {}
        Row(int n, const char* cell, double v) : number(n), name(cell), value(v) {}
        int number;
        const char* name;
        double value;
    };
    const Row rows[] = {
        {1, "CMODE", c.CMODE},      {2, "D_YN", c.D_YN},        {3, "B_DIST", c.B_DIST},
        {4, "PAR4", c.PAR4},        {5, "D_TXRX", c.D_TXRX},    {6, "H_TX_TDB", c.H_TX_TDB},
        {7, "CELL_07", c.CELL_07},  {8, "CELL_08", c.CELL_08},  {9, "ERR_VALUE", c.ERR_VALUE},
        {10, "CELL_10", c.CELL_10}, {11, "CELL_11", c.CELL_11}, {12, "HEFF", c.HEFF},
        {13, "DH", c.DH},           {14, "CDH", c.CDH},         {26, "CELL_26", c.CELL_26},
        {27, "CELL_27", c.CELL_27}, {39, "FS", c.FS},           {40, "PERMFS", c.PERMFS},
        {41, "CELL_41", c.CELL_41}, {42, "CELL_42", c.CELL_42}, {43, "PRT", c.PRT},
        {44, "PROTM", c.PROTM},     {45, "FS_LINE", c.FS_LINE}, {46, "BORDIS", c.BORDIS},
        {47, "BORDIR", c.BORDIR},
    };
    for (const Row& row : rows) EXPECT_EQ(row.value, row.number) << row.name;
    // The two runs of plain 32-bit cells, CELL_15 to CELL_25 and CELL_28 to CELL_38.
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(c.CELL_15_25[k], 15 + k) << "CELL_" << 15 + k;
        EXPECT_EQ(c.CELL_28_38[k], 28 + k) << "CELL_" << 28 + k;
    }
}

TEST_F(CalculationRunTest, SendsTheRecordAndZeroCells) {
    test::ScratchDirectory dir("run_send");
    c.CMODE = -3;
    c.D_YN = 1;
    c.B_DIST = -1;
    c.set(Field::C_TO, "d");
    // Cells of an earlier run would not be zero; the run must zero those it owns.
    results.cells.CELL_26 = 9;
    results.cells.CELL_27 = 9;
    results.cells.BORDIS = 9;
    ASSERT_EQ(failure_text(calculation_run(c, dir.path(), library, results)), std::nullopt);
    EXPECT_EQ(recorder.symbol<int>("recorder_calls"), 1);
    EXPECT_EQ(recorder.symbol<int>("recorder_length"), 459);
    EXPECT_STREQ(&recorder.symbol<char>("recorder_nonzero_cells"), "")
        << "argument numbers of the result cells that were not zero at the call";
    int* scalars = &recorder.symbol<int>("recorder_scalars");
    EXPECT_EQ(scalars[0], -3);
    EXPECT_EQ(scalars[1], 1);
    EXPECT_EQ(scalars[2], -1);
    EXPECT_EQ(recorder.symbol<double>("recorder_par4"), 0.1);
    const char* sent = &recorder.symbol<char>("recorder_record");
    EXPECT_EQ(std::string(sent, 459), c.compose_intstr());
    EXPECT_EQ(sent[459], '\0');
    // What the library left comes back, each cell in its own member.
    expect_every_cell_holds_its_argument_number(results.cells);
    EXPECT_EQ(test::file_bytes(dir / kLastInputFileName),
              last_input_contents(c, c.compose_intstr()));
}

// The recorder's own check at the call finds a result cell that is not zero.
TEST_F(CalculationRunTest, RecorderNamesACellThatWasNotZero) {
    results.cells.HEFF = 1;
    results.cells.CELL_28_38[3] = 1;
    test::ScratchDirectory dir("run_nonzero");
    ASSERT_EQ(failure_text(calculation_run(c, dir.path(), library, results)), std::nullopt);
    EXPECT_STREQ(&recorder.symbol<char>("recorder_nonzero_cells"), "12 31 ");
}

TEST_F(CalculationRunTest, TakesBackWhatTheLibraryWrote) {
    struct Row {
        int action;
        void (*check)(const std::string& intstr, const CalculationResults& r);
    };
    const Row rows[] = {
        {1,
         [](const std::string& s, const CalculationResults&) {
             for (int i = 374; i < 459; ++i) EXPECT_EQ(s[i], 'A' + (i % 26)) << i;
         }},
        {2,
         [](const std::string& s, const CalculationResults& r) {
             EXPECT_EQ(s.substr(176, 6), "XYZABC");
             EXPECT_EQ(s[0], '9');
             EXPECT_EQ(r.cells.CMODE, -4);
             EXPECT_EQ(r.cells.B_DIST, 17);
         }},
        {3,
         [](const std::string& s, const CalculationResults&) {
             EXPECT_EQ(s[374], ' ');
             EXPECT_EQ(s[375], '\xB5');
             EXPECT_EQ(s[458], ' ');
         }},
    };
    for (const Row& row : rows) {
        CalculationCase fresh;
        std::string before = fresh.compose_intstr();
        recorder.symbol<int>("recorder_action") = row.action;
        test::ScratchDirectory dir("run_back");
        ASSERT_EQ(failure_text(calculation_run(fresh, dir.path(), library, results)),
                  std::nullopt);
        ASSERT_EQ(results.INTSTR.size(), 459u);
        row.check(results.INTSTR, results);
        // The calculation case is never changed by what comes back.
        EXPECT_EQ(fresh.compose_intstr(), before);
        EXPECT_EQ(fresh.CMODE, 0);
    }
}

TEST_F(CalculationRunTest, UnwritableFileMeansNoCallAndNoFile) {
    test::ScratchDirectory scratch("run_unwritable");
    const fs::path dir = scratch / "missing";
    auto run = calculation_run(c, dir, library, results);
    ASSERT_FALSE(run);
    EXPECT_NE(reason_of(run).find("Last_input.txt"), std::string::npos) << reason_of(run);
    EXPECT_EQ(recorder.symbol<int>("recorder_calls"), 0);
    EXPECT_FALSE(fs::exists(dir / kLastInputFileName));
}

TEST_F(CalculationRunTest, LibraryFailuresNameTheFileOrTheEntry) {
    struct Row {
        std::string file;
        std::string named;
    };
    const Row rows[] = {
        {"/nonexistent/dir/libZIVIZ_O6.so", "libZIVIZ_O6.so"},
        {NO_ENTRY_LIBRARY, "entry ZIVIZ_O6"},
    };
    for (const Row& row : rows) {
        test::ScratchDirectory dir("run_nolib");
        SharedLibrary lib = SharedLibrary::at_path(row.file);
        auto run = calculation_run(c, dir.path(), lib, results);
        ASSERT_FALSE(run);
        EXPECT_NE(reason_of(run).find(row.named), std::string::npos) << reason_of(run);
        // The input is kept before the call, even when the call cannot happen.
        EXPECT_TRUE(fs::exists(dir / kLastInputFileName));
    }
}

TEST(SharedLibrary, FindsTheLibraryBesideTheProgramFirst) {
    // Without one beside the program, and none on the ordinary search path, it
    // fails by name. (Checked first: once loaded, the name is known to the
    // process.)
    test::ScratchDirectory empty("run_empty");
    SharedLibrary missing = SharedLibrary::beside_program(empty.path());
    auto loaded = missing.load();
    ASSERT_FALSE(loaded);
    EXPECT_NE(reason_of(loaded).find(library_file_name()), std::string::npos);
    // A library of that name in the program's directory is found.
    test::ScratchDirectory dir("run_beside");
    fs::copy_file(STAND_IN_LIBRARY, dir / library_file_name());
    SharedLibrary lib = SharedLibrary::beside_program(dir.path());
    EXPECT_EQ(failure_text(lib.load()), std::nullopt);
    EXPECT_NE(lib.entry(), nullptr);
}

TEST(SharedLibrary, NeverLoadsFromTheCurrentDirectory) {
    test::ScratchDirectory cwd("run_cwd");
    test::ScratchDirectory program("run_prog");
    fs::copy_file(STAND_IN_LIBRARY, cwd / library_file_name());
    fs::path saved = fs::current_path();
    fs::current_path(cwd.path());
    SharedLibrary lib = SharedLibrary::beside_program(program.path());
    auto loaded = lib.load();
    fs::current_path(saved);
    EXPECT_FALSE(loaded);
}

TEST(StandIn, ReportsShortRecordsAndBadModesAndEchoes) {
    SharedLibrary lib = SharedLibrary::at_path(STAND_IN_LIBRARY);
    ASSERT_EQ(failure_text(lib.load()), std::nullopt);
    CalculationCase c;
    CalculationResults r;
    test::ScratchDirectory dir("standin");
    ASSERT_EQ(failure_text(calculation_run(c, dir.path(), lib, r)), std::nullopt);
    EXPECT_EQ(r.cells.ERR_VALUE, 0);
    EXPECT_EQ(r.INTSTR.substr(401, 15), "010E000050N0000");
    EXPECT_EQ(r.INTSTR.substr(416, 15), "010E300050N3000");
    EXPECT_NE(r.INTSTR.substr(374, 6), std::string(6, ' '));

    c.CMODE = 10;
    CalculationResults bad;
    test::ScratchDirectory again("standin");
    ASSERT_EQ(failure_text(calculation_run(c, again.path(), lib, bad)), std::nullopt);
    EXPECT_EQ(bad.cells.ERR_VALUE, 1024);

    LibraryCells cells;
    std::string record = CalculationCase().compose_intstr();
    std::string buffer = record;
    call_entry(lib.entry(), cells, buffer.data(), 400);
    EXPECT_EQ(cells.ERR_VALUE, 3000);
    EXPECT_EQ(buffer, record);
}

}  // namespace
}  // namespace fsf
