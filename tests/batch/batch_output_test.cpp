// Where the results go: what `-o` accepts (a regular file replaced when the
// results are complete, a link followed, a device or FIFO written into, a
// directory refused before any case runs), an output among the inputs of
// the list on the standard input, and a report that cannot be written.
#include <gtest/gtest.h>

#include <sstream>

#include "batch_program.h"
#include "batch_test_support.h"

namespace fsf::batch {
namespace {

using namespace test;

struct InProcess {
    int status;
    std::string out;
    std::string err;
};
InProcess batch_in_process(const BatchOptions& options) {
    std::ostringstream out, err;
    const int status = batch_program(options, BATCH_PROGRAM, out, err, nullptr);
    return {status, out.str(), err.str()};
}

TEST(BatchOutput, AnOutputAmongTheInputsOfTheListIsRefused) {
    ScratchDir dir("output_in_list");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "a.txt", {});
    const std::string case_bytes = file_bytes(dir / "cases" / "a.txt");
    struct Case {
        std::string list;  // the standard input
        fs::path output;
        std::string message;
    };
    const std::vector<Case> table = {
        {(dir / "cases").string() + "\n", dir / "cases" / "results.csv",
         "lies in the input directory " + (dir / "cases").string()},
        {(dir / "cases").string() + "/\r\n", dir / "cases" / "results.csv",
         "lies in the input directory"},
        {(dir / "cases" / "a.txt").string() + "\n", dir / "cases" / "a.txt", "is the input"},
    };
    for (const Case& c : table) {
        std::istringstream list(c.list);
        BatchOptions options;
        options.inputs = {"-"};
        options.case_list = &list;
        options.library = STAND_IN_LIBRARY;
        options.data_dir = dir.path();
        options.output = c.output;
        InProcess run = batch_in_process(options);
        EXPECT_EQ(run.status, kCannotRun) << c.list << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "cases" / "results.csv")) << c.list;
        EXPECT_EQ(file_bytes(dir / "cases" / "a.txt"), case_bytes);
    }
}

#if !defined(_WIN32)

TEST(BatchOutput, AReportThatCannotBeWrittenEndsWithStatusTwo) {
    ScratchDir dir("report_full");
    write_case(dir / "a.txt", {});
    const std::vector<std::string> run_case = {(dir / "a.txt").string(), "--library",
                                               STAND_IN_LIBRARY, "--data-dir", dir.string()};
    ProgramRun first = run_program(run_case, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(dir / "base.csv", first.out);
    struct Case {
        std::string what;
        std::vector<std::string> more;
        std::string message;
    };
    const std::vector<Case> table = {
        {"the report of a comparison",
         {"--compare", (dir / "base.csv").string()},
         "the report of the comparison could not be written to the standard output"},
        {"the results", {}, "the results could not be written"},
    };
    for (const Case& c : table) {
        // The standard output on a device that is always full.
        std::string command = quoted(BATCH_PROGRAM);
        for (const std::string& a : run_case) command += " " + quoted(a);
        for (const std::string& a : c.more) command += " " + quoted(a);
        command += " >/dev/full 2>" + quoted((dir / "stderr").string());
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.what;
        EXPECT_EQ(WEXITSTATUS(raw), kCannotRun) << c.what;
        const std::string err = file_bytes(dir / "stderr");
        EXPECT_NE(err.find("fieldstrength-batch: " + c.message), std::string::npos) << err;
    }
}

#endif

}  // namespace
}  // namespace fsf::batch
