// The batch program started as a worker, through the platform layer, as the
// batch starts it: one case, one library call, the answer on its output.
#include "worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include "batch_program.h"
#include "batch_test_support.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace fsf::batch {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ScratchDir;

struct Ended {
    WorkerEnd end;
    std::string output;
};

Ended run_worker(const std::vector<std::string>& arguments,
                 const fs::path& program = BATCH_PROGRAM) {
    WorkerProcess w(program, arguments, Clock::now() + test::kPatience);
    while (w.running()) {
        WorkerProcess::wait_for_any({&w}, Clock::now() + 100ms);
        w.poll(Clock::now());
    }
    return {w.end(), w.output()};
}

// Bit for bit, cell by cell (the padding between the cells is nobody's).
void expect_same_cells(const LibraryCells& a, const LibraryCells& b) {
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    EXPECT_TRUE(same(a.CMODE, b.CMODE) && same(a.D_YN, b.D_YN) && same(a.B_DIST, b.B_DIST) &&
                same(a.PAR4, b.PAR4));
    EXPECT_TRUE(same(a.ERR_VALUE, b.ERR_VALUE) && same(a.H_TX_TDB, b.H_TX_TDB));
    EXPECT_TRUE(same(a.D_TXRX, b.D_TXRX) && same(a.BORDIS, b.BORDIS) && same(a.BORDIR, b.BORDIR));
    EXPECT_TRUE(same(a.HEFF, b.HEFF) && same(a.DH, b.DH) && same(a.CDH, b.CDH));
    EXPECT_TRUE(same(a.FS, b.FS) && same(a.PERMFS, b.PERMFS) && same(a.PRT, b.PRT) &&
                same(a.PROTM, b.PROTM) && same(a.FS_LINE, b.FS_LINE));
}

CalculationCase line_case() {
    CalculationCase c;
    c.CMODE = -3;
    c.B_DIST = 50;
    c.D_YN = 1;
    c.set(Field::C_TO, "xyz");
    c.set(Field::TX_P, "0020.0");
    c.set(Field::BORDER_PATH, BORDER_DATA_DIR);
    return c;
}

TEST(BatchWorker, AnswersWithTheResultsOfTheCalculationRun) {
    ScratchDir dir("worker");
    fs::create_directories(dir / "worker" / "scratch");
    fs::create_directories(dir / "here");
    for (const CalculationCase& c : {CalculationCase(), line_case()}) {
        Ended ended = run_worker(worker_arguments(
            {case_arguments(c), dir / "worker" / "scratch", fs::path(STAND_IN_LIBRARY)}));
        ASSERT_EQ(ended.end.kind, WorkerEnd::Kind::exited) << ended.end.failure;
        EXPECT_EQ(ended.end.value, 0);
        std::optional<WorkerAnswer> answer = answer_from_text(ended.output);
        ASSERT_TRUE(answer && answer->results) << ended.output;

        // The same run in this process.
        SharedLibrary library = SharedLibrary::at_path(STAND_IN_LIBRARY);
        CalculationResults here;
        ASSERT_EQ(calculation_run(c, dir / "here", library, here), std::nullopt);
        EXPECT_EQ(answer->results->INTSTR, here.INTSTR);
        expect_same_cells(answer->results->cells, here.cells);
        // The worker's run kept its input where the batch told it to.
        EXPECT_EQ(test::file_bytes(dir / "worker" / "scratch" / "Last_input.txt"),
                  test::file_bytes(dir / "here" / "Last_input.txt"));
    }
}

// A worker whose cases came in a file answers each of them, in their order,
// as one that had them on its command line.
TEST(BatchWorker, CasesInAFileAreAnsweredAsOnTheCommandLine) {
    ScratchDir dir("worker_cases_file");
    fs::create_directories(dir / "scratch");
    WorkerRequest request{case_arguments(CalculationCase()), dir / "scratch",
                          fs::path(STAND_IN_LIBRARY)};
    request.case_arguments.token = 1;
    for (std::uint64_t token : {2, 3}) {
        request.more_cases.push_back(case_arguments(line_case()));
        request.more_cases.back().token = token;
    }
    auto command_line = worker_command_line(request, 64, dir / "scratch" / "cases.txt");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(command_line));
    const auto& arguments = std::get<std::vector<std::string>>(command_line);
    ASSERT_NE(std::find(arguments.begin(), arguments.end(), kCasesFileOption), arguments.end());
    Ended in_file = run_worker(arguments);
    Ended on_line = run_worker(worker_arguments(request));
    EXPECT_EQ(in_file.end.value, 0) << in_file.output;
    const auto answers = answers_from_text(in_file.output);
    ASSERT_EQ(answers.size(), 3u) << in_file.output;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        EXPECT_EQ(answers[k].origin.token, k + 1);
        ASSERT_TRUE(answers[k].results) << answers[k].failure;
    }
    const auto expected = answers_from_text(on_line.output);
    ASSERT_EQ(expected.size(), 3u);
    for (std::size_t k = 0; k < answers.size(); ++k) {
        EXPECT_EQ(answers[k].results->INTSTR, expected[k].results->INTSTR);
        expect_same_cells(answers[k].results->cells, expected[k].results->cells);
    }
    // A file that is not there is no set of cases.
    Ended missing = run_worker({kWorkerFlag, "--scratch", path_argument(dir / "scratch"),
                                kCasesFileOption, path_argument(dir / "none.txt")});
    EXPECT_EQ(missing.end.value, kCannotRun);
    EXPECT_TRUE(answers_from_text(missing.output).empty());
}

TEST(BatchWorker, PathsWithBlanksSignsAndLettersBeyondAsciiReachIt) {
    ScratchDir dir("worker_paths");
    // What command-line quoting gets wrong: blanks, quotes, signs that
    // command interpreters take for their own, letters outside ASCII.
    const fs::path odd = dir.path() / fs::path(u8"a b d\u00e9j\u00e0 'dir' & (x) %PATH%");
    fs::create_directories(odd);
    fs::copy_file(STAND_IN_LIBRARY, odd / fs::path(STAND_IN_LIBRARY).filename());
    Ended ended = run_worker(worker_arguments(
        {case_arguments(CalculationCase()), odd, odd / fs::path(STAND_IN_LIBRARY).filename()}));
    EXPECT_EQ(ended.end.value, 0) << ended.output;
    EXPECT_TRUE(fs::exists(odd / "Last_input.txt"));
    for (const std::string& argument :
         worker_arguments({case_arguments(CalculationCase()), odd, odd})) {
        EXPECT_EQ(argument.find_first_not_of("-abcdefghijklmnopqrstuvwxyz0123456789,."),
                  std::string::npos)
            << argument;
    }
    EXPECT_EQ(path_from_argument(path_argument(odd)), odd);
}

TEST(BatchWorker, FailuresAreAnswersOrExitStatuses) {
    ScratchDir dir("worker_failures");
    const CaseArguments sound = case_arguments(CalculationCase());
    // A library that cannot be loaded: the run's failure text comes back.
    Ended no_library = run_worker(worker_arguments({sound, dir.path(), dir / "no_such_library"}));
    EXPECT_EQ(no_library.end.value, 3);
    std::optional<WorkerAnswer> answer = answer_from_text(no_library.output);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->results);
    EXPECT_NE(answer->failure.find("no_such_library"), std::string::npos) << answer->failure;

    // Arguments that are no case.
    Ended no_case = run_worker(worker_arguments({{"0,0", sound.fields}, dir.path(), std::nullopt}));
    EXPECT_EQ(no_case.end.value, 2);
    answer = answer_from_text(no_case.output);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->failure.find("scalars"), std::string::npos) << answer->failure;

    // A scratch path that is no path argument, an unknown option, an option
    // without its value.
    const std::vector<std::vector<std::string>> refused = {
        {kWorkerFlag, "--scalars", sound.scalars, "--fields", sound.fields, "--scratch", "zz"},
        {kWorkerFlag, "--scalars", sound.scalars, "--fields", sound.fields, "--other", "x"},
        {kWorkerFlag, "--scalars", sound.scalars, "--fields", sound.fields, "--scratch"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        Ended ended = run_worker(arguments);
        EXPECT_EQ(ended.end.value, kCannotRun) << arguments.back();
        EXPECT_FALSE(answer_from_text(ended.output)) << arguments.back();
    }
}

#if !defined(_WIN32)

TEST(BatchWorker, ItsLinkNamesAChannelApartFromTheStandardStreamsAndItsOwnParent) {
    // The worker started through a shell that names its link itself; the
    // shell's $PPID is this process, the worker's parent.
    ScratchDir dir("worker_link");
    const std::vector<std::string> arguments = worker_arguments(
        {case_arguments(CalculationCase()), dir.path(), fs::path(STAND_IN_LIBRARY)});
    auto through_shell = [&](const std::string& link) {
        std::string script = "exec " + test::quoted(BATCH_PROGRAM);
        for (const std::string& a : arguments) script += " " + a;
        return run_worker({"-c", script + " " + kLinkOption + " " + link}, "/bin/sh");
    };
    struct Row {
        std::string link;
        WorkerEnd::Kind kind;
        int value;
        bool answers;
    };
    const std::vector<Row> table = {
        {"3,$PPID", WorkerEnd::Kind::exited, 0, true},
        // Its standard output goes to the standard error: never the answer's.
        {"1,$PPID", WorkerEnd::Kind::exited, kCannotRun, false},
        {"2,$PPID", WorkerEnd::Kind::exited, kCannotRun, false},
        {"9,$PPID", WorkerEnd::Kind::exited, kCannotRun, false},
        {"3", WorkerEnd::Kind::exited, kCannotRun, false},
        // A parent that is not its parent any more: the batch ended before
        // the worker could watch it, and the worker ends at once.
        {"3,1", WorkerEnd::Kind::signalled, SIGHUP, false},
    };
    for (const Row& r : table) {
        Ended ended = through_shell(r.link);
        EXPECT_EQ(ended.end.kind, r.kind) << r.link;
        EXPECT_EQ(ended.end.value, r.value) << r.link;
        EXPECT_EQ(answer_from_text(ended.output).has_value(), r.answers) << r.link;
    }
}

#endif

}  // namespace
}  // namespace fsf::batch
