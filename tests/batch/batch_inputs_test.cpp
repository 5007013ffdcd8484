// The inputs of a batch: the listing of files and directories, the path
// fields from the data-directory step or a named file, and each case as the
// windowed program recalls it.
#include "batch_inputs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "batch_test_support.h"
#include "data_directories.h"
#include "previous_input.h"

namespace fsf::batch {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::write_file;

std::vector<std::string> names(const std::vector<BatchInput>& inputs) {
    std::vector<std::string> out;
    for (const BatchInput& i : inputs) out.push_back(fs::path(i.name).filename().string());
    return out;
}

TEST(BatchInputs, DirectoriesGiveTheirFilesInNameOrderAndArgumentsKeepTheirs) {
    ScratchDir dir("listing");
    fs::create_directories(dir / "cases" / "sub");
    for (const char* name : {"b.txt", "a.txt", "C.txt", "10.txt", "2.txt", ".hidden.txt"}) {
        write_file(dir / "cases" / name, "x");
    }
    write_file(dir / "cases" / "sub" / "deeper.txt", "x");
    write_file(dir / "single.txt", "x");
    const std::string missing = (dir / "missing.txt").string();

    fs::create_directories(dir / "empty" / "only_a_subdirectory");
    // The names of the list come after the arguments, without their line
    // ends; "-" among the arguments is the case on the standard input.
    std::istringstream list((dir / "cases" / "b.txt").string() + "\r\n\n" + missing + "\n");
    const InputList listed =
        list_inputs({(dir / "single.txt").string(), "-", (dir / "cases").string(),
                     (dir / "empty").string(), missing},
                    &list);
    const std::vector<BatchInput>& inputs = listed.cases;
    EXPECT_EQ(names(inputs), (std::vector<std::string>{"single.txt", "-", "10.txt", "2.txt",
                                                       "C.txt", "a.txt", "b.txt", "b.txt"}));
    for (const BatchInput& i : inputs) {
        EXPECT_EQ(i.problem, "") << i.name;
        EXPECT_EQ(i.standard_input, i.name == "-") << i.name;
        // What a comparison matches, whatever the input's spelling.
        EXPECT_EQ(i.relative, fs::path(i.name).filename().string()) << i.name;
    }
    // A case is named by the path it was found under.
    EXPECT_EQ(inputs[2].name, case_name((dir / "cases").string()) + "/10.txt");
    EXPECT_EQ(inputs.back().name, case_name((dir / "cases" / "b.txt").string()));
    // Each missing name once for each time it is named.
    EXPECT_EQ(listed.missing, (std::vector<std::string>{missing, missing}));
    EXPECT_EQ(listed.empty_directories, std::vector<std::string>{(dir / "empty").string()});
    EXPECT_TRUE(list_inputs({}).cases.empty());
    // However the directory is spelled, its cases have the same relative names.
    for (const std::string& spelling :
         {(dir / "cases").string() + "/", (dir / "cases").string() + "/."}) {
        EXPECT_EQ(list_inputs({spelling}).cases[0].relative, "10.txt") << spelling;
    }
}

// The path fields and messages of the windowed program started in `dir`.
struct StartUp {
    CalculationCase c;
    std::vector<std::string> messages;
};
StartUp windowed_start_up(const fs::path& dir) {
    StartUp s;
    RecordingMessages messages;
    test::Forms forms(s.c, messages);
    start_up_load(s.c, forms, dir, messages);
    s.messages = messages.texts;
    return s;
}

void expect_same_paths(const CalculationCase& a, const CalculationCase& b) {
    for (Field f : kPathFields) EXPECT_EQ(a.get(f), b.get(f)) << definition(f).name;
}

TEST(BatchInputs, PathFieldsComeFromTheStepOrFromTheNamedFile) {
    ScratchDir dir("paths");
    const std::string path_dat = "topo = d:\\my data\\topo\r\nBORDER=e:\\b\r\nnothing\r\n";
    fs::create_directories(dir / "windowed");
    write_file(dir / "windowed" / kPathFileName, path_dat);
    const StartUp windowed = windowed_start_up(dir / "windowed");
    ASSERT_EQ(windowed.messages, std::vector<std::string>{std::string(kMorphoEntryMissing)});
    EXPECT_EQ(windowed.c.get(Field::TOPO_PATH).substr(0, 14), "D:\\MYDATA\\TOPO");

    // A file of any name in the PATH.DAT format, beside a DRIVE.DAT that
    // must not be consulted.
    fs::create_directories(dir / "elsewhere");
    write_file(dir / "elsewhere" / "paths for build 7.txt", path_dat);
    write_file(dir / "elsewhere" / kDriveFileName, "Q\r\n");
    RecordingMessages messages;
    CalculationCase named =
        base_case({dir / "elsewhere", dir / "elsewhere" / "paths for build 7.txt"}, messages);
    expect_same_paths(named, windowed.c);
    EXPECT_EQ(messages.texts, windowed.messages);

    // A directory: its PATH.DAT, or its DRIVE.DAT, or drive C with the message.
    for (const std::string& drive_only : {std::string("D\r\n"), std::string()}) {
        ScratchDir program("paths_dir");
        if (!drive_only.empty()) write_file(program / kDriveFileName, drive_only);
        const StartUp w = windowed_start_up(program.path());
        RecordingMessages m;
        expect_same_paths(base_case({program.path(), std::nullopt}, m), w.c);
        EXPECT_EQ(m.texts, w.messages);
    }
    // Every other field and scalar at its start-up value.
    CalculationCase plain;
    for (const FieldDefinition& d : field_definitions()) {
        if (d.field == Field::TOPO_PATH || d.field == Field::BORDER_PATH ||
            d.field == Field::MORPHO_PATH) {
            continue;
        }
        EXPECT_EQ(named.get(d.field), windowed.c.get(d.field)) << d.name;
        EXPECT_EQ(named.get(d.field), plain.get(d.field)) << d.name;
    }
    EXPECT_EQ(named.CMODE, windowed.c.CMODE);
    EXPECT_EQ(named.D_YN, windowed.c.D_YN);
    EXPECT_EQ(named.B_DIST, windowed.c.B_DIST);
    EXPECT_EQ(named.PAR4, windowed.c.PAR4);
}

void expect_same_case(const CalculationCase& a, const CalculationCase& b, const std::string& what) {
    EXPECT_EQ(a.compose_intstr(), b.compose_intstr()) << what;
    for (const FieldDefinition& d : field_definitions()) {
        EXPECT_EQ(a.get(d.field), b.get(d.field)) << what << " " << d.name;
    }
    EXPECT_EQ(a.CMODE, b.CMODE) << what;
    EXPECT_EQ(a.D_YN, b.D_YN) << what;
    EXPECT_EQ(a.B_DIST, b.B_DIST) << what;
    EXPECT_EQ(a.PAR4, b.PAR4) << what;
}

TEST(BatchInputs, ACaseIsWhatTheWindowedProgramRecallsFromTheFile) {
    ScratchDir dir("recall");
    fs::create_directories(dir / "windowed");
    write_file(dir / "windowed" / kDriveFileName, "D\r\n");
    fs::create_directories(dir / "recall");
    RecordingMessages messages;
    const CalculationCase base = base_case({dir / "windowed", std::nullopt}, messages);

    CalculationCase written;
    written.CMODE = -3;
    written.B_DIST = -1;
    written.PAR4 = 0.25;
    written.set(Field::TX_ATH, "000nd00");
    written.set(Field::RX_ATH, "000nd00");
    written.set(Field::I_PFS, " 45.5");
    written.set(Field::H_TX, "    ");
    written.set(Field::I_CFD, "05");
    written.set(Field::C_TO, "xyz");
    const std::string file = last_input_contents(written, written.compose_intstr());
    auto edited = [&](std::string from, std::string to) {
        std::string text = file;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string what;
        std::string bytes;
    };
    const std::vector<Case> table = {
        {"as the program wrote it", file},
        {"a D_YN of 7 by hand", edited("-3,0,", "-3,7,")},
        {"a lower-case east letter", edited("\"010E", "\"010e")},
        {"a decimal without its zero", edited(",0.25", ",.25")},
        {"blanks before the items", edited("-3,0,-1,", " -3, 0, -1, ")},
        {"a line feed only", edited("\r\n\"", "\n\"")},
    };
    for (const Case& t : table) {
        write_file(dir / "case.txt", t.bytes);
        auto read = read_case(dir / "case.txt", base);
        ASSERT_TRUE(read) << t.what << ": " << fsf::reason_of(read);
        expect_same_case(*read, test::windowed_case(dir / "case.txt", dir / "windowed"), t.what);
    }
    // The stored texts stand, whatever their checks made of them; the path
    // fields are the start-up's.
    write_file(dir / "case.txt", file);
    const CalculationCase c = read_case(dir / "case.txt", base).value();
    EXPECT_EQ(c.get(Field::I_PFS), " 45.5");
    EXPECT_EQ(c.get(Field::TX_ATH), "000ND00");  // as the file holds it
    EXPECT_EQ(c.get(Field::RX_ATH), "000nd00");
    EXPECT_EQ(c.get(Field::TOPO_PATH).substr(0, 8), "D:\\TOPO ");
    write_file(dir / "case.txt", edited("-3,0,", "-3,7,"));
    EXPECT_EQ(read_case(dir / "case.txt", base)->D_YN, 1);
}

TEST(BatchInputs, AFileThatCannotServeGivesItsReason) {
    ScratchDir dir("unusable");
    fs::create_directories(dir / "recall");
    fs::create_directories(dir / "a directory");
    write_file(dir / "short.txt", "0,0,0,0.1\r\n");
    const CalculationCase base;
    struct Case {
        fs::path file;
        std::string reason;
    };
    const std::vector<Case> table = {
        {dir / "missing.txt", "there is no such file"},
        {dir / "a directory", "it is not a file"},
        {dir / "short.txt", "it cannot be used: " + reason_of(read_stored_input("0,0,0,0.1\r\n"))},
    };
    for (const Case& t : table) {
        auto read = read_case(t.file, base);
        ASSERT_TRUE(read.failed()) << t.file;
        EXPECT_EQ(fsf::reason_of(read), t.reason);
    }
}

TEST(BatchInputs, TheReadingOfACaseEndsWhenTheBatchStops) {
    ScratchDir dir("reading_stops");
    // Blanks over many pieces of the reading, then a sound input.
    CalculationCase written;
    written.CMODE = 4;
    write_file(dir / "case.txt",
               std::string(4 << 20, ' ') + last_input_contents(written, written.compose_intstr()));
    const CalculationCase base;
    struct Case {
        std::string what;
        int stop_at;  // the question that is answered yes; 0: none is
        std::string reason;
    };
    const std::vector<Case> table = {
        {"never stopped", 0, ""},
        {"stopped before the first piece", 1, "it cannot be read: the reading was stopped"},
        {"stopped amid the blanks", 3, "it cannot be read: the reading was stopped"},
    };
    for (const Case& t : table) {
        int asked = 0;
        auto read = read_case(dir / "case.txt", base, [&] { return ++asked == t.stop_at; });
        if (t.reason.empty()) {
            ASSERT_TRUE(read) << t.what << ": " << fsf::reason_of(read);
            EXPECT_EQ(read->CMODE, 4) << t.what;
            EXPECT_GT(asked, 3) << t.what;
            continue;
        }
        ASSERT_TRUE(read.failed()) << t.what;
        EXPECT_EQ(fsf::reason_of(read), t.reason) << t.what;
        // Nothing more is read once the answer was yes.
        EXPECT_EQ(asked, t.stop_at) << t.what;
    }
}

}  // namespace
}  // namespace fsf::batch
