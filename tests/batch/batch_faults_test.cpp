// The batch program as an engineer regression-testing a library build runs
// it, where a run could lie: the library that is loaded, the count of a
// comparison, a run without cases, a stop, options that cannot serve, the
// open-file limit, an output over an input, a cut baseline, the processes a
// library starts; and what the command line and the messages say.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "batch_program.h"
#include "batch_run.h"
#include "batch_test_support.h"
#include "sanitizers.h"
#include "calculation_library.h"

namespace fsf::batch {
namespace {

using namespace test;
using Row = std::map<std::string, std::string>;

TEST(BatchFaults, ALibraryNamedWithoutADirectoryIsTheFileInTheCurrentDirectory) {
    ScratchDir dir("bare_library");
    // The crash library under the name of the one beside the program: the
    // chosen case crashes in it, and calculates in the stand-in.
    fs::copy_file(CRASH_LIBRARY, dir / library_file_name());
    write_power_case(dir / "chosen.txt", "0666.0");
    ProgramRun run =
        run_program({"chosen.txt", "--library", library_file_name()}, dir.path(), cd(dir.path()));
    auto rows = csv_records(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.err;
    EXPECT_EQ(rows[0]["status"], "failed") << "another library was loaded";
    EXPECT_TRUE(rows[0]["reason"].starts_with("the worker ended by ")) << rows[0]["reason"];
    EXPECT_EQ(run.status, 1);
}

TEST(BatchFaults, ACaseMeetsItsBaselineRowHoweverTheInputIsSpelled) {
    ScratchDir dir("spelling");
    fs::create_directories(dir / "cases");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_case(dir / "cases" / name, {});
    ProgramRun first = run_program({"cases/", "--library", STAND_IN_LIBRARY, "-o", "base.csv"},
                                   dir.path(), cd(dir.path()));
    ASSERT_EQ(first.status, 0) << first.err;
    for (const std::string& spelling : {std::string("./cases"), std::string("cases"),
                                        (dir / "cases").string(), std::string("./cases/")}) {
        ProgramRun run =
            run_program({spelling, "--library", STAND_IN_LIBRARY, "--compare", "base.csv"},
                        dir.path(), cd(dir.path()));
        EXPECT_EQ(run.out, "No differences in 3 cases.\n") << spelling;
        EXPECT_EQ(run.status, 0) << spelling << "\n" << run.err;
    }
    // One case gone from the run, one new: each named, each counted once, the
    // count of this run's cases.
    fs::remove(dir / "cases" / "b.txt");
    write_case(dir / "cases" / "d.txt", {});
    ProgramRun run =
        run_program({"./cases", "--library", STAND_IN_LIBRARY, "--compare", "base.csv"}, dir.path(),
                    cd(dir.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, (fs::path("./cases") / "d.txt").string() + ": not in the baseline\n" +
                           "cases/b.txt: in the baseline only\n"
                           "1 of 3 cases differ; 1 case is in the baseline only.\n");
}

TEST(BatchFaults, NoCaseFoundIsInputThatCannotServe) {
    ScratchDir dir("no_case");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "only_subdirectories" / "sub");
    write_case(dir / "only_subdirectories" / "sub" / "deeper.txt", {});
    for (const char* input : {"empty", "only_subdirectories"}) {
        const std::string path = (dir / input).string();
        ProgramRun run = run_program({path, "--library", STAND_IN_LIBRARY}, dir.path());
        EXPECT_EQ(run.status, 2) << input;
        EXPECT_EQ(run.out, "") << input;
        EXPECT_NE(run.err.find("fieldstrength-batch: no case was found in " + path + "\n"),
                  std::string::npos)
            << run.err;
        ProgramRun compared = run_program(
            {path, "--library", STAND_IN_LIBRARY, "--compare", (dir / "none.csv").string()},
            dir.path());
        EXPECT_EQ(compared.status, 2) << input;
    }
}

TEST(BatchFaults, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    ScratchDir dir("output_over_input");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "a.txt", {});
    write_case(dir / "single.txt", {});
    const std::string case_bytes = file_bytes(dir / "single.txt");
    struct Case {
        std::vector<std::string> inputs;
        fs::path output;
        std::string message;
    };
    const std::vector<Case> table = {
        {{(dir / "single.txt").string()}, dir / "single.txt", "is the input"},
        {{(dir / "cases").string()}, dir / "cases" / "a.txt", "is the input"},
        {{(dir / "cases").string()}, dir / "cases" / "results.csv", "lies in the input directory"},
        {{(dir / "cases").string()},
         dir / "cases" / ".." / "cases" / "new.csv",
         "lies in the input directory"},
    };
    for (const Case& c : table) {
        std::vector<std::string> arguments = c.inputs;
        arguments.insert(arguments.end(), {"--library", STAND_IN_LIBRARY, "-o", c.output.string()});
        ProgramRun run = run_program(arguments, dir.path());
        EXPECT_EQ(run.status, 2) << c.output;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(file_bytes(dir / "single.txt"), case_bytes);
        EXPECT_EQ(file_bytes(dir / "cases" / "a.txt"), case_bytes);
        EXPECT_FALSE(fs::exists(dir / "cases" / "results.csv"));
    }
}

TEST(BatchFaults, TheCommandLineSaysWhatItTakesAndWhatItDid) {
    ScratchDir dir("command_line");
    write_case(dir / "a.txt", {});
    write_case(dir / "b.txt", {});
    write_file(dir / "PATH.DAT", "TOPO=/t\r\nBORDER=/b\r\nMORPHO=/m\r\n");
    ProgramRun version = run_program({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("fieldstrength-batch ")) << version.out;

    ProgramRun help = run_program({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    for (const char* part :
         {"--library FILE", "--data-dir DIR", "--compare FILE", "-o,--output FILE",
          "Exit status:", "128+N", "Examples:", "--quiet", "--progress"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }

    ProgramRun wrong = run_program({"a.txt", "--jobs", "0"}, dir.path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(
        wrong.err.starts_with("fieldstrength-batch: --jobs: \"0\" is not a whole number "
                              "from 1 to 1024"))
        << wrong.err;

    // "-o -" is the standard output; with the messages in a file, the last
    // line there sums the run up.
    const std::vector<std::string> cases = {(dir / "a.txt").string(),
                                            (dir / "b.txt").string(),
                                            "--library",
                                            STAND_IN_LIBRARY,
                                            "--data-dir",
                                            dir.string()};
    std::vector<std::string> to_stdout = cases;
    to_stdout.insert(to_stdout.end(), {"-o", "-"});
    ProgramRun run = run_program(to_stdout, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(csv_records(run.out).size(), 2u);
    EXPECT_TRUE(run.err.starts_with("2 done, 0 failed, in ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(" s\n")) << run.err;
    std::vector<std::string> quiet = cases;
    quiet.push_back("--quiet");
    EXPECT_EQ(run_program(quiet, dir.path()).err, "");
    // A results file of before is replaced whole, and nothing else is left.
    write_file(dir / "out.csv", "before\n");
    std::vector<std::string> to_file = quiet;
    to_file.insert(to_file.end(), {"-o", (dir / "out.csv").string()});
    EXPECT_EQ(run_program(to_file, dir.path()).status, 0);
    EXPECT_EQ(file_bytes(dir / "out.csv"), run.out);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".partial")) << entry.path();
    }
    // A comparison adds the cases that differ.
    write_file(dir / "base.csv", run.out);
    std::vector<std::string> compared = cases;
    compared.insert(compared.end(), {"--compare", (dir / "base.csv").string()});
    EXPECT_TRUE(
        run_program(compared, dir.path()).err.starts_with("2 done, 0 failed, 0 differing, in "));
}

// The cases of a table, by file name and power, in `dir`/cases; beside them
// the directory where the test library notes the processes it starts.
void write_power_cases(const fs::path& dir,
                       const std::vector<std::pair<std::string, std::string>>& cases) {
    fs::create_directories(dir / "cases");
    fs::create_directories(dir / "pids");
    for (const auto& [name, power] : cases) write_power_case(dir / "cases" / name, power);
}

// Cases that each library calculates alike (a power that chooses no
// misbehaviour), each with results of its own.
void write_plain_cases(const fs::path& dir, int count) {
    std::vector<std::pair<std::string, std::string>> cases;
    for (int i = 0; i < count; ++i) {
        cases.emplace_back("case_" + std::to_string(10 + i) + ".txt",
                           "00" + std::to_string(10 + i) + ".0");
    }
    write_power_cases(dir, cases);
}

// The results of the cases in `dir`/cases as a library that behaves gives
// them, one case per worker: the CSV that every run below must give.
std::string plain_results(const ScratchDir& dir) {
    ProgramRun run = run_program({"cases", "--library", CRASH_LIBRARY, "-o", "expected.csv"},
                                 dir.path(), cd(dir.path()));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string csv = file_bytes(dir / "expected.csv");
    for (Row& r : csv_records(csv)) EXPECT_EQ(r["status"], "ok") << r["case"] << r["reason"];
    return csv;
}

TEST(BatchFaults, ALibraryThreadThatRunsOnOrAnEndThatCrashesFailsNoAnsweredCase) {
    // The library's thread runs on after each call, and the library crashes
    // when it is unloaded or the process exits in order: a worker that has
    // its answers out ends before either can happen.
    ScratchDir dir("thread_library");
    write_plain_cases(dir.path(), 4);
    const std::string expected = plain_results(dir);
    for (const char* per_worker : {"1", "4"}) {
        ProgramRun run = run_program({"cases", "--library", THREAD_LIBRARY, "-o", "out.csv", "-j",
                                      "2", "--cases-per-worker", per_worker},
                                     dir.path(), cd(dir.path()));
        EXPECT_EQ(run.status, 0) << per_worker << "\n" << run.err;
        EXPECT_EQ(file_bytes(dir / "out.csv"), expected) << per_worker;
    }
}

#if !defined(_WIN32)

TEST(BatchFaults, ADashReadsTheListOfCasesFromTheStandardInput) {
    ScratchDir dir("case_list");
    write_case(dir / "a.txt", {});
    write_case(dir / "b.txt", {});
    write_file(dir / "list", (dir / "b.txt").string() + "\n" + (dir / "a.txt").string() + "\n");
    ProgramRun run = run_program({"-", "--library", STAND_IN_LIBRARY}, dir.path(),
                                 "cat " + quoted((dir / "list").string()) + " | ");
    EXPECT_EQ(run.status, 0) << run.err;
    auto rows = csv_records(run.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["case"], (dir / "b.txt").string());
    EXPECT_EQ(rows[1]["case"], (dir / "a.txt").string());
}

TEST(BatchFaults, WorkersBeyondTheOpenFileLimitFailNoGoodCase) {
    ScratchDir dir("open_files");
    fs::create_directories(dir / "cases");
    for (int i = 0; i < 80; ++i) {
        write_case(dir / "cases" / (std::to_string(100 + i) + ".txt"), {});
    }
    // A hard limit of 48 open files, which the batch cannot raise: fewer
    // workers run than asked for, and every case calculates.
    ProgramRun run = run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY, "-j",
                                  "200", "-o", (dir / "out.csv").string()},
                                 dir.path(), "ulimit -n 48 && ");
    EXPECT_EQ(run.status, 0) << run.err;
    auto rows = csv_records(file_bytes(dir / "out.csv"));
    ASSERT_EQ(rows.size(), 80u);
    for (Row& r : rows) EXPECT_EQ(r["status"], "ok") << r["case"] << ": " << r["reason"];
}

// The processes that the test library started and that still run.
std::vector<pid_t> living(const fs::path& pid_dir) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pid_dir, ec)) {
        const pid_t pid = std::stoi(entry.path().filename().string());
        if (kill(pid, 0) == 0) out.push_back(pid);
    }
    return out;
}

// Waits for the processes to be gone; the ones still there. They would
// sleep for ten minutes: gone before that, they were ended.
std::vector<pid_t> living_after(const fs::path& pid_dir) {
    std::vector<pid_t> left;
    eventually([&] {
        left = living(pid_dir);
        return left.empty();
    });
    for (pid_t p : left) kill(p, SIGKILL);  // not to outlive the test either
    return left;
}

TEST(BatchFaults, WhatALibraryStartsEndsWithItsCase) {
    ScratchDir dir("process_tree");
    write_power_cases(dir.path(), {{"1_in_its_group.txt", "0777.0"},
                                   {"2_own_session.txt", "0778.0"},
                                   {"3_own_session_then_hung.txt", "0779.0"},
                                   {"4_plain.txt", "0010.0"}});
    ProgramRun run =
        run_program({(dir / "cases").string(), "--library", HANG_LIBRARY, "--timeout",
                     hang_timeout_option(), "-j", "4"},
                    dir.path(), "BATCH_TEST_PIDS=" + quoted((dir / "pids").string()) + " ");
    auto rows = csv_records(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.err;
    EXPECT_EQ(rows[0]["status"], "ok");
    EXPECT_EQ(rows[1]["status"], "ok");
    EXPECT_EQ(rows[2]["reason"], timeout_reason(kHangTimeout));
    EXPECT_EQ(files_in(dir / "pids"), 3u);
    // Gone when the batch has ended, not when their sleep is over.
    EXPECT_EQ(living_after(dir / "pids"), std::vector<pid_t>{});
}

// The batch started in the background, its temporary directory and the test
// library's notes of its processes in `dir`.
pid_t start_batch_in(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    return start_batch(arguments, dir, {"TMPDIR=" + (dir / "tmp").string()});
}

TEST(BatchFaults, ACopyOfTheWorkerThatALibraryMadeAnswersForNoCase) {
    // The library forks in every call and both processes return from it:
    // two processes hold the answer channel. Each row holds its own case's
    // results, with several cases per worker and with one.
    ScratchDir dir("forking_library");
    write_plain_cases(dir.path(), 10);
    const std::string expected = plain_results(dir);
    for (const std::vector<std::string>& workers :
         {std::vector<std::string>{"--cases-per-worker", "10", "-j", "1"},
          std::vector<std::string>{"-j", "1"}, std::vector<std::string>{"-j", "3"}}) {
        std::vector<std::string> arguments = {"cases", "--library", FORK_LIBRARY, "-o", "out.csv"};
        arguments.insert(arguments.end(), workers.begin(), workers.end());
        ProgramRun run = run_program(arguments, dir.path(), cd(dir.path()));
        EXPECT_EQ(run.status, 0) << workers[1] << "\n" << run.err;
        EXPECT_EQ(file_bytes(dir / "out.csv"), expected) << workers[1];
    }
}

TEST(BatchFaults, ClosedStandardStreamsSpoilNoResults) {
    // Started with a standard stream closed, the batch and its workers open
    // it on the null device: the first file opened (the results) does not
    // take its place, and a message (the data-directory step's, with no
    // PATH.DAT or DRIVE.DAT) or what the library prints lands nowhere else.
    ScratchDir dir("closed_streams");
    write_plain_cases(dir.path(), 3);
    fs::create_directories(dir / "no_data_files");
    const std::string arguments = " cases --library " + quoted(CRASH_LIBRARY) +
                                  " --data-dir no_data_files --cases-per-worker 2 -o out.csv";
    ASSERT_EQ(run_program({"cases", "--library", CRASH_LIBRARY, "--data-dir", "no_data_files", "-o",
                           "expected.csv"},
                          dir.path(), cd(dir.path()))
                  .status,
              0);
    const std::string expected = file_bytes(dir / "expected.csv");
    ASSERT_TRUE(expected.starts_with("case,status,")) << expected;
    const std::vector<std::string> closings = {"<&- >stdout 2>stderr", "<stdin >&- 2>stderr",
                                               "<stdin >stdout 2>&-", "<&- >&- 2>&-"};
    write_file(dir / "stdin", "");
    for (const std::string& closing : closings) {
        fs::remove(dir / "out.csv");
        const std::string command =
            cd(dir.path()) + quoted(BATCH_PROGRAM) + arguments + " " + closing;
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << closing;
        EXPECT_EQ(WEXITSTATUS(raw), 0) << closing << "\n" << file_bytes(dir / "stderr");
        EXPECT_EQ(file_bytes(dir / "out.csv"), expected) << closing;
    }
}

// Whether the process runs still; a zombie has ended, only its parent has
// not yet looked (whoever adopted it).
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    if (!(stat >> number >> name >> state)) return false;
    return state != "Z";
}

TEST(BatchFaults, AKilledBatchTakesItsWorkersAndWhatTheyStartedWithIt) {
    // Two hung workers, each with a process in its group and one in a
    // session of its own: a batch killed outright leaves none of them.
    ScratchDir dir("killed_batch");
    fs::create_directories(dir / "tmp");
    write_power_cases(dir.path(), {{"a_hangs.txt", "0780.0"}, {"b_hangs.txt", "0780.0"}});
    const pid_t batch = start_batch_in(
        dir, {(dir / "cases").string(), "--library", HANG_LIBRARY, "-j", "2", "--timeout", "60"});
    // Two workers and two processes of each.
    eventually([&] { return files_in(dir / "pids") >= 6; });
    ASSERT_EQ(files_in(dir / "pids"), 6u) << file_bytes(dir / "stderr");
    kill(batch, SIGKILL);
    ASSERT_EQ(waitpid(batch, nullptr, 0), batch);
    std::vector<pid_t> tree;
    for (const auto& entry : fs::directory_iterator(dir / "pids")) {
        tree.push_back(std::stoi(entry.path().filename().string()));
    }
    // The processes of the library would sleep for ten minutes, the workers
    // hang for good: gone before that, they were ended.
    std::vector<pid_t> left = tree;
    eventually([&] {
        std::erase_if(left, [](pid_t p) { return !runs(p); });
        return left.empty();
    });
    for (pid_t p : left) kill(p, SIGKILL);  // not to outlive the test either
    EXPECT_EQ(left, std::vector<pid_t>{});
}

TEST(BatchFaults, TheScratchDirectoryIsAbsoluteWhateverTMPDIRSays) {
    // The library goes to the root directory in each call: a scratch
    // directory named relative to where the batch started would be lost to
    // the cases after the first in each worker. Only an absolute TMPDIR of
    // an existing directory is taken, else /tmp.
    ScratchDir dir("scratch_place");
    write_plain_cases(dir.path(), 3);
    fs::create_directories(dir / "relative");
    const std::string expected = plain_results(dir);
    for (const std::string& environment :
         {std::string("TMPDIR=relative/"), std::string("TMPDIR="),
          std::string("TMPDIR=") + quoted((dir / "missing").string()),
          std::string("unset TMPDIR; TMP=relative TEMP=relative TEMPDIR=relative")}) {
        const std::string before =
            cd(dir.path()) +
            (environment.starts_with("unset") ? environment + " " : "export " + environment + "; ");
        ProgramRun run = run_program(
            {"cases", "--library", CHDIR_LIBRARY, "-o", "out.csv", "--cases-per-worker", "3"},
            dir.path(), before);
        EXPECT_EQ(run.status, 0) << environment << "\n" << run.err;
        EXPECT_EQ(file_bytes(dir / "out.csv"), expected) << environment;
        EXPECT_EQ(files_in(dir / "relative"), 0u) << environment;
        EXPECT_FALSE(fs::exists(dir / "missing")) << environment;
    }
}

// The children of a process, from every thread's list.
std::size_t children_of(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) ++n;
    }
    return n;
}

std::size_t threads_of(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

// Once `workers` workers of the batch run, lowers its limit of open files to
// `fewer` less than it has open. The cases are all read by then (the thread
// that reads them has ended): the limit is for the workers alone.
void lower_open_file_limit(pid_t batch, std::size_t workers, std::size_t fewer) {
    // The cases all read (the thread that reads them has ended), the batch's
    // own thread and a reader of each worker left.
    eventually([&] { return children_of(batch) >= workers && threads_of(batch) <= 1 + workers; });
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& fd :
         fs::directory_iterator("/proc/" + std::to_string(batch) + "/fd")) {
        ++open;
    }
    const rlimit few{open - fewer, open - fewer};
    ASSERT_EQ(prlimit(batch, RLIMIT_NOFILE, &few, nullptr), 0) << std::strerror(errno);
}

// Descriptors that this test process inherited (a test runner's log, its
// pipes) are kept from the batches it starts: under a limit of a handful of
// descriptors each one inherited would take the place of one the batch needs.
void keep_inherited_descriptors_from_children() {
    std::error_code ec;
    std::vector<int> open;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const int fd = std::atoi(it->path().filename().c_str());
        if (fd > 2) open.push_back(fd);
    }
    for (int fd : open) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

TEST(BatchFaults, CasesWaitForDescriptorsRatherThanFailForWantOfThem) {
    keep_inherited_descriptors_from_children();
    // Six workers run; then the batch's limit of open files is lowered so
    // far that only about half of them can have their descriptors when they
    // come to be started again. The cases wait for a worker to end instead
    // of failing.
    ScratchDir dir("few_descriptors");
    fs::create_directories(dir / "tmp");
    std::vector<std::pair<std::string, std::string>> slow;
    for (int i = 0; i < 24; ++i)
        slow.emplace_back("slow_" + std::to_string(10 + i) + ".txt", "0555.0");
    write_power_cases(dir.path(), slow);
    // A process per case: workers start all the time.
    const pid_t batch =
        start_batch_in(dir, {(dir / "cases").string(), "--library", CRASH_LIBRARY, "-j", "6",
                             "--isolation", "process", "-o", (dir / "out.csv").string()});
    lower_open_file_limit(batch, 6, 6);
    int status = 0;
    ASSERT_EQ(waitpid(batch, &status, 0), batch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file_bytes(dir / "stderr");
    auto rows = csv_records(file_bytes(dir / "out.csv"));
    ASSERT_EQ(rows.size(), slow.size()) << file_bytes(dir / "stderr");
    for (Row& r : rows) EXPECT_EQ(r["status"], "ok") << r["case"] << ": " << r["reason"];

    // With no descriptors for even one worker, and none running that could
    // give any back, the case fails with the reason, and the batch ends. (Four:
    // the standard streams and the case read; a worker takes two. The
    // sanitizers' own runtime cannot work within so few.)
    if (fsf::test::kUnderAddressSanitizer) return;
    ProgramRun none =
        run_program({(dir / "cases" / "slow_10.txt").string(), "--library", CRASH_LIBRARY},
                    dir.path(), "prlimit --nofile=4 ");
    EXPECT_EQ(none.status, 1) << none.err;
    rows = csv_records(none.out);
    ASSERT_EQ(rows.size(), 1u) << none.err;
    EXPECT_EQ(rows[0]["status"], "failed");
    EXPECT_TRUE(rows[0]["reason"].ends_with(" could not be started: Too many open files"))
        << rows[0]["reason"];
}

TEST(BatchFaults, AStopBySignalWritesEveryRowAndLeavesNothingBehind) {
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        ScratchDir dir("signal_" + std::to_string(signal_number));
        fs::create_directories(dir / "tmp");
        write_power_cases(dir.path(), {{"a_ok.txt", "0010.0"},
                                       {"b_hangs.txt", "0779.0"},
                                       {"c_hangs.txt", "0779.0"},
                                       {"d_waits.txt", "0020.0"},
                                       {"e_waits.txt", "0030.0"}});
        write_file(dir / "out.csv", "the results of before\n");
        // A process per case: a worker of the fresh modes, which takes
        // several cases, may start its next case before it has passed the
        // answer of the one before on, and a stop then leaves that one to run
        // again. With a process each, the worker of the second hung case is
        // started in the step that makes the first case's row, and a stop is
        // only taken up between steps.
        const pid_t batch =
            start_batch_in(dir, {(dir / "cases").string(), "--library", HANG_LIBRARY, "-j", "2",
                                 "--isolation", "process", "-o", (dir / "out.csv").string()});
        // Both workers hang, each with a process of its own started.
        eventually([&] { return files_in(dir / "pids") >= 2; });
        ASSERT_EQ(files_in(dir / "pids"), 2u) << file_bytes(dir / "stderr");
        // The file of before stands until the new one is complete.
        EXPECT_EQ(file_bytes(dir / "out.csv"), "the results of before\n");
        kill(batch, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(batch, &status, 0), batch);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);

        // A stopped run takes the place of no file: the rows so far are kept
        // beside it.
        EXPECT_EQ(file_bytes(dir / "out.csv"), "the results of before\n");
        auto rows = csv_records(file_bytes(dir / "out.csv.partial"));
        ASSERT_EQ(rows.size(), 5u) << file_bytes(dir / "out.csv.partial");
        EXPECT_EQ(rows[0]["status"], "ok");
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["status"], "stopped") << rows[i]["case"];
            EXPECT_EQ(rows[i]["reason"], "the batch was stopped before this case ended");
        }
        EXPECT_EQ(files_in(dir / "tmp"), 0u) << "the scratch directory was left";
        // Beside the kept rows, the library that wrote them, for --resume.
        EXPECT_NE(file_bytes(dir / "out.csv.partial.library")
                      .find("library-file " + fs::absolute(HANG_LIBRARY).string() + "\n"),
                  std::string::npos);
        EXPECT_EQ(files_in(dir.path()), 8u) << "a temporary results file was left";
        EXPECT_EQ(living_after(dir / "pids"), std::vector<pid_t>{});
        EXPECT_NE(
            file_bytes(dir / "stderr").find("stopped by signal " + std::to_string(signal_number)),
            std::string::npos);
    }
}

#endif

}  // namespace
}  // namespace fsf::batch
