// A stopped run never takes the place of its results file: the file of
// before stays byte for byte, the rows so far go to a file beside it that
// the message names, and --resume takes them up again, running only the
// cases without a finished row, into the CSV that one run never stopped
// writes.
#include <gtest/gtest.h>

#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

#include "batch_program.h"
#include "batch_test_support.h"
#include "result_row.h"
#include "results_file.h"

namespace fsf::batch {
namespace {

using namespace test;

// The lines of a CSV text, the header first.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line + "\n");
    return out;
}

TEST(BatchResume, FinishedRowsAreKeptAndTheOtherCasesRun) {
    ScratchDir dir("resume_rows");
    fs::create_directories(dir / "cases");
    for (const auto& [name, power] : std::vector<std::pair<std::string, std::string>>{
             {"a.txt", "0010.0"}, {"b.txt", "0020.0"}, {"c.txt", "0030.0"}, {"d.txt", "0040.0"}}) {
        write_power_case(dir / "cases" / name, power);
    }
    write_file(dir / "cases" / "e_broken.txt", "no saved input\r\n");
    BatchOptions options;
    options.inputs = {(dir / "cases").string()};
    options.library = STAND_IN_LIBRARY;
    options.data_dir = dir.path();
    options.jobs = 2;
    const InProcess whole = batch_in_process(options);
    ASSERT_EQ(whole.status, kSomethingDiffers) << whole.err;
    const std::vector<std::string> line = lines_of(whole.out);
    ASSERT_EQ(line.size(), 6u) << whole.out;
    const std::string header = line[0], a = line[1], b = line[2], c = line[3], d = line[4],
                      broken = line[5];
    // A row kept is not calculated again: an edited one stays as edited.
    ResultRow row_a = rows_to_resume(header + a)->at(0);
    row_a[Column::FS] = "99.99";
    const std::string edited_a = csv_line(row_fields(row_a));
    ASSERT_NE(edited_a, a);
    auto stopped = [&](const std::string& name) {
        return csv_line(row_fields([&] {
            ResultRow r = stopped_row((dir / "cases" / name).string(), "stopped before");
            r[Column::RELATIVE_PATH] = name;
            return r;
        }()));
    };
    struct Case {
        std::string what;
        std::string resumed;  // the file to resume
        std::string out;      // the CSV written
    };
    const std::vector<Case> table = {
        {"stopped rows and missing ones run", header + a + stopped("b.txt") + d + broken,
         whole.out},
        {"in another order, a cut last row",
         header + broken + c + edited_a + stopped("d.txt") + b.substr(0, b.size() - 5),
         header + edited_a + b + c + d + broken},
        {"every row finished", header + a + b + c + d + broken, whole.out},
        {"no row yet", header, whole.out},
    };
    for (const Case& t : table) {
        write_file(dir / "resume.csv", t.resumed);
        BatchOptions resume = options;
        resume.resume = dir / "resume.csv";
        const InProcess run = batch_in_process(resume);
        // A failed row kept counts as one run: the status is the whole run's.
        EXPECT_EQ(run.status, kSomethingDiffers) << t.what << "\n" << run.err;
        EXPECT_EQ(run.out, t.out) << t.what;
    }
    // With the rows in a file, and a comparison over every row.
    write_file(dir / "resume.csv", header + a + stopped("b.txt"));
    write_file(dir / "base.csv", whole.out);
    BatchOptions compared = options;
    compared.resume = dir / "resume.csv";
    compared.compare = dir / "base.csv";
    compared.output = dir / "resume.csv";
    const InProcess run = batch_in_process(compared);
    EXPECT_EQ(run.status, kAllRan) << run.err;
    EXPECT_EQ(run.out, "No differences in 5 cases.\n");
    EXPECT_EQ(file_bytes(dir / "resume.csv"), whole.out);
}

#if !defined(_WIN32)
// A file name that is no UTF-8 (a Latin-1 "é") is written in the case
// column as its bytes are, so that the run's own file can be taken up again.
TEST(BatchResume, ACaseNamedInAnotherCharacterSetIsMetAgain) {
    ScratchDir dir("resume_bytes");
    fs::create_directories(dir / "cases");
    const std::string name = "caf\xE9.txt";
    write_power_case(dir / "cases" / name, "0010.0");
    write_power_case(dir / "cases" / "plain.txt", "0020.0");
    ProgramRun first = run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY, "-o",
                                    (dir / "first.csv").string()},
                                   dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string written = file_bytes(dir / "first.csv");
    EXPECT_NE(written.find((dir / "cases").string() + "/" + name + ","), std::string::npos)
        << written;
    ProgramRun resumed =
        run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY, "--resume",
                     (dir / "first.csv").string(), "-o", (dir / "again.csv").string()},
                    dir.path());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(file_bytes(dir / "again.csv"), written);
}
#endif

TEST(BatchResume, TheHelpNamesTheOption) {
    ScratchDir dir("resume_help");
    const ProgramRun help = run_program({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--resume=FILE", "FILE.partial"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }
}

TEST(BatchResume, AFileThatCannotBeResumedIsRefusedBeforeAnyCaseRuns) {
    ScratchDir dir("resume_refused");
    write_case(dir / "a.txt", {});
    const std::string a = (dir / "a.txt").string();
    BatchOptions options;
    // A case that would say why it fails, were it read.
    write_file(dir / "broken.txt", "no saved input");
    options.inputs = {a, (dir / "broken.txt").string()};
    options.library = STAND_IN_LIBRARY;
    options.data_dir = dir.path();
    const InProcess whole = batch_in_process(options);
    const std::string header = csv_line(header_fields());
    const std::string other_row = csv_line(row_fields(failed_row("elsewhere/x.txt", "r")));
    struct Case {
        std::string what;
        std::optional<std::string> bytes;  // none: no such file
        std::string message;
    };
    const std::string not_ours =
        "is no results file of fieldstrength-batch: the first line is not the line of column "
        "names that it writes";
    const std::vector<Case> table = {
        {"no such file", std::nullopt, "cannot be read: there is no such file"},
        {"no results file", "just,some,words\n", not_ours},
        {"a results file of an older version", "case,status\n" + (a + ",ok\n"), not_ours},
        {"a row of no run",
         header + csv_line(row_fields(failed_row(a, "r"))).replace(a.size() + 1, 6, "maybe"),
         "is no results file of fieldstrength-batch: line 2 has the status \"maybe\", which is "
         "none of \"ok\", \"failed\" and \"stopped\""},
        {"a run of other inputs", whole.out + other_row,
         "cannot serve: it names a case that is not among the inputs: elsewhere/x.txt"},
    };
    for (const Case& t : table) {
        fs::remove(dir / "resume.csv");
        if (t.bytes) write_file(dir / "resume.csv", *t.bytes);
        BatchOptions resume = options;
        resume.resume = dir / "resume.csv";
        resume.output = dir / "out.csv";
        const InProcess run = batch_in_process(resume);
        EXPECT_EQ(run.status, kCannotRun) << t.what;
        // One message, and no case has run: none says why it failed.
        EXPECT_EQ(run.err, "fieldstrength-batch: the results file to resume " +
                               (dir / "resume.csv").string() + " " + t.message + "\n")
            << t.what;
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << t.what;
    }
}

#if !defined(_WIN32)

TEST(BatchResume, AStopLeavesTheBaselineAndTheResumedRunCompletesIt) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal_number));
        ScratchDir dir("resume_" + std::to_string(signal_number));
        fs::create_directories(dir / "cases");
        fs::create_directories(dir / "pids");
        // Ten sound cases, an unreadable one among them, and one on which
        // the test library starts a process and then hangs: one worker
        // reaches it after the cases before it have their rows.
        for (int i = 1; i <= 10; ++i) {
            write_power_case(dir / "cases" / ("c" + std::to_string(10 + i) + ".txt"),
                             "00" + std::to_string(10 + i) + ".0");
        }
        write_file(dir / "cases" / "c13b_broken.txt", "no saved input\r\n");
        write_power_case(dir / "cases" / "c16b_hangs.txt", "0779.0");
        const std::vector<std::string> run = {(dir / "cases").string(),
                                              "--library",
                                              HANG_LIBRARY,
                                              "--data-dir",
                                              dir.string(),
                                              "-j",
                                              "1"};
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> a = run;
            a.insert(a.end(), more.begin(), more.end());
            return a;
        };
        // A good baseline first, of a run in which the hung case reached its
        // time limit.
        ProgramRun first = run_program(
            with({"--timeout", hang_timeout_option(), "-o", (dir / "base.csv").string()}),
            dir.path());
        ASSERT_EQ(first.status, 1) << first.err;
        const std::string baseline = file_bytes(dir / "base.csv");
        ASSERT_EQ(csv_records(baseline).size(), 12u);
        fs::remove_all(dir / "pids");
        fs::create_directories(dir / "pids");

        // The same over it, stopped when it hangs. A process per case: a
        // worker of the fresh modes, which takes several cases, may start the
        // hung case before it has passed the answer of the one before on, and
        // a stop then leaves that one to run again. With a process each, the
        // hung case's worker is started in the step that makes the row of the
        // case before, and a stop is only taken up between steps.
        const pid_t batch =
            start_batch(with({"-o", (dir / "base.csv").string(), "--isolation", "process"}), dir);
        eventually([&] { return files_in(dir / "pids") >= 1; });
        ASSERT_EQ(files_in(dir / "pids"), 1u) << file_bytes(dir / "stderr");
        kill(batch, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(batch, &status, 0), batch);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
        EXPECT_EQ(file_bytes(dir / "base.csv"), baseline) << "the baseline was replaced";
        const fs::path partial = dir / "base.csv.partial";
        const std::string err = file_bytes(dir / "stderr");
        EXPECT_NE(err.find("the results file " + (dir / "base.csv").string() +
                           " was not replaced; the rows so far, stopped ones included, are in " +
                           partial.string() + ": --resume " + partial.string() +
                           " runs the cases left\n"),
                  std::string::npos)
            << err;
        auto rows = csv_records(file_bytes(partial));
        ASSERT_EQ(rows.size(), 12u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const char* expected = i < 7 ? (i == 3 ? "failed" : "ok") : "stopped";
            EXPECT_EQ(rows[i]["status"], expected) << rows[i]["case"];
        }
        // The next stop keeps its rows under a name of their own.
        fs::copy_file(partial, dir / "stopped.csv");

        // Taken up again: only the cases without a finished row run, and the
        // CSV is the one of a run never stopped.
        ProgramRun resumed =
            run_program(with({"--timeout", hang_timeout_option(), "--resume", partial.string(),
                              "-o", (dir / "again.csv").string()}),
                        dir.path());
        EXPECT_EQ(resumed.status, 1) << resumed.err;
        EXPECT_EQ(file_bytes(dir / "again.csv"), baseline);
        EXPECT_NE(resumed.err.find("12 done (7 kept from " + partial.string() + "), 2 failed"),
                  std::string::npos)
            << resumed.err;
        if (signal_number != SIGHUP) continue;
        // Stopped again at once: the partial file of before is not taken.
        std::atomic<int> stop{SIGINT};
        BatchOptions options;
        options.inputs = {(dir / "cases").string()};
        options.library = HANG_LIBRARY;
        options.data_dir = dir.path();
        options.resume = dir / "stopped.csv";
        options.output = dir / "base.csv";
        std::ostringstream out, messages;
        EXPECT_EQ(batch_program(options, BATCH_PROGRAM, out, messages, &stop), 128 + SIGINT);
        EXPECT_EQ(file_bytes(partial), file_bytes(dir / "stopped.csv"));
        EXPECT_EQ(file_bytes(dir / "base.csv.2.partial"), file_bytes(dir / "stopped.csv"));
        EXPECT_NE(messages.str().find("are in " + (dir / "base.csv.2.partial").string()),
                  std::string::npos)
            << messages.str();
    }
}

// Rows of one build kept beside those of another would read as one run of
// one build: a partial file resumed with another library is refused unless
// the user allows it, and then the file beside the results names both.
TEST(BatchResume, APartialFileOfAnotherLibraryIsRefusedUnlessAllowed) {
    ScratchDir dir("resume_library");
    fs::create_directories(dir / "cases");
    fs::create_directories(dir / "pids");
    write_power_case(dir / "cases" / "a.txt", "0010.0");
    write_power_case(dir / "cases" / "b.txt", "0020.0");
    write_power_case(dir / "cases" / "c_hangs.txt", "0779.0");
    auto arguments = [&](const std::string& library, std::vector<std::string> more) {
        std::vector<std::string> a = {(dir / "cases").string(),
                                      "--library",
                                      library,
                                      "--data-dir",
                                      dir.string(),
                                      "-j",
                                      "1",
                                      "--isolation",
                                      "process"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Stopped while the third case hangs: two rows of the hanging library kept.
    const pid_t batch =
        start_batch(arguments(HANG_LIBRARY, {"-o", (dir / "out.csv").string()}), dir);
    eventually([&] { return files_in(dir / "pids") >= 1; });
    kill(batch, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(batch, &status, 0), batch);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 128 + SIGINT) << file_bytes(dir / "stderr");
    const fs::path partial = dir / "out.csv.partial";
    const std::string record = file_bytes(dir / "out.csv.partial.library");
    EXPECT_TRUE(record.starts_with("fieldstrength-batch library\nlibrary-file " +
                                   fs::absolute(HANG_LIBRARY).string() + "\n"))
        << record;

    const std::vector<std::string> resume = {"--resume", partial.string(), "-o",
                                             (dir / "all.csv").string()};
    ProgramRun refused = run_program(arguments(STAND_IN_LIBRARY, resume), dir.path());
    EXPECT_EQ(refused.status, kCannotRun);
    EXPECT_NE(refused.err.find("the results file to resume " + partial.string() +
                               " comes from another library, " +
                               fs::absolute(HANG_LIBRARY).string() + " ("),
              std::string::npos)
        << refused.err;
    EXPECT_NE(
        refused.err.find(", than this run's, " + fs::absolute(STAND_IN_LIBRARY).string() + " ("),
        std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("; --allow-mixed-libraries resumes it all the same"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "all.csv"));

    std::vector<std::string> allow = resume;
    allow.push_back("--allow-mixed-libraries");
    ProgramRun mixed = run_program(arguments(STAND_IN_LIBRARY, allow), dir.path());
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    auto rows = csv_records(file_bytes(dir / "all.csv"));
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) EXPECT_EQ(row.at("status"), "ok") << row.at("case");
    const std::string both = file_bytes(dir / "all.csv.library");
    EXPECT_NE(both.find("mixed-libraries allowed by --allow-mixed-libraries\n"), std::string::npos)
        << both;
    EXPECT_NE(both.find("library-file " + fs::absolute(STAND_IN_LIBRARY).string() + "\n"),
              std::string::npos)
        << both;
    EXPECT_NE(both.find("library-file " + fs::absolute(HANG_LIBRARY).string() + "\n"),
              std::string::npos)
        << both;
    EXPECT_NE(mixed.err.find("the rows come from 2 different libraries, as " +
                             (dir / "all.csv.library").string() + " says"),
              std::string::npos)
        << mixed.err;

    // A partial file of an earlier version, or whose record was lost, names
    // no library to hold against this one; a record that is none is refused.
    write_file(dir / "out.csv.partial.library", "fieldstrength-batch library\nnonsense\n");
    ProgramRun spoiled = run_program(arguments(STAND_IN_LIBRARY, resume), dir.path());
    EXPECT_EQ(spoiled.status, kCannotRun);
    EXPECT_NE(
        spoiled.err.find((dir / "out.csv.partial.library").string() + " is no record of a library"),
        std::string::npos)
        << spoiled.err;
    fs::remove(dir / "out.csv.partial.library");
    ProgramRun unknown = run_program(arguments(STAND_IN_LIBRARY, resume), dir.path());
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_FALSE(fs::exists(dir / "all.csv.library")) << "a record of two libraries was left";
}

#endif

}  // namespace
}  // namespace fsf::batch
