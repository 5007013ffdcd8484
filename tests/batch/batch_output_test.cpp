// Where the results go: what `-o` accepts (a regular file replaced when the
// results are complete, a link followed, a device or FIFO written into, a
// directory refused before any case runs), an output among the inputs of
// the list on the standard input, and a report that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "batch_program.h"
#include "batch_test_support.h"

namespace fsf::batch {
namespace {

using namespace test;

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
        options.files_from = "-";
        options.standard_input = &list;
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

#if !defined(_WIN32)

// The one message of a run refused before any case ran: a case that cannot
// be read would have a message of its own, and a run its summary.
void expect_refused_alone(const ProgramRun& run, const std::string& message) {
    EXPECT_EQ(run.status, kCannotRun) << run.err;
    EXPECT_TRUE(run.err.starts_with("fieldstrength-batch: " + message)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than the one message:\n" << run.err;
}

// Reads a FIFO until the batch has written its last row: the descriptor is
// open before the batch starts, so that the batch finds a reader.
class FifoReader {
  public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] {
              char buffer[4096];
              for (;;) {
                  pollfd p{fd_, POLLIN, 0};
                  poll(&p, 1, 50);
                  // Taken before the read: a batch that had ended by then
                  // had written everything that the read finds.
                  const bool batch_ended = ended_;
                  const ssize_t n = read(fd_, buffer, sizeof buffer);
                  if (n > 0) {
                      std::lock_guard<std::mutex> lock(mutex_);
                      bytes_.append(buffer, static_cast<std::size_t>(n));
                      continue;
                  }
                  // Nothing more, once the batch has ended.
                  if (batch_ended) return;
              }
          }) {}
    ~FifoReader() {
        ended_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    // Everything read, once the writer has ended.
    std::string finish() {
        ended_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

  private:
    int fd_;
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::string bytes_;
    std::thread thread_;
};

bool is_character_device(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A finished run whose results file cannot take the old one's place at the
// end (here a directory now stands at its name; on Windows, a spreadsheet
// that holds the file open) keeps every row beside it, as a stop does, and
// says where.
TEST(BatchOutput, AFinishedRunWhoseFileCannotBePutInPlaceKeepsItsRows) {
    ScratchDir dir("not_in_place");
    fs::create_directories(dir / "cases");
    write_power_case(dir / "cases" / "a_waits.txt", "0781.0");
    write_power_case(dir / "cases" / "b_plain.txt", "0010.0");
    write_file(dir / "out.csv", "earlier results\n");
    const fs::path gate = dir / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // A time limit that the waiting case never reaches on any machine.
    const pid_t batch = start_batch({(dir / "cases").string(), "--library", CRASH_LIBRARY, "-j",
                                     "1", "--timeout", "3600", "-o", (dir / "out.csv").string()},
                                    dir, {"BATCH_TEST_GATE=" + gate.string()});
    // Opened for writing once the case's call has opened it for reading.
    int fd = -1;
    eventually([&] {
        fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    });
    ASSERT_GE(fd, 0) << "the case never reached the library: " << file_bytes(dir / "stderr");
    fs::remove(dir / "out.csv");
    fs::create_directories(dir / "out.csv");
    write_file(dir / "out.csv" / "in the way", "x");
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(batch, &status, 0), batch);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kCannotRun);
    const std::string err = file_bytes(dir / "stderr");
    const std::string partial = (dir / "out.csv.partial").string();
    EXPECT_NE(err.find("the results could not be put in place as " + (dir / "out.csv").string()),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; every row is in " + partial + ": --resume " + partial), std::string::npos)
        << err;
    const auto rows = csv_records(file_bytes(partial));
    ASSERT_EQ(rows.size(), 2u) << file_bytes(partial);
    for (const auto& row : rows) EXPECT_EQ(row.at("status"), "ok") << row.at("case");

    // Once the name is free, the kept rows make the results file.
    fs::remove_all(dir / "out.csv");
    ProgramRun resumed = run_program({(dir / "cases").string(), "--library", CRASH_LIBRARY,
                                      "--resume", partial, "-o", (dir / "out.csv").string()},
                                     dir.path());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(file_bytes(dir / "out.csv"), file_bytes(partial));
}

TEST(BatchOutput, WhatTheOutputNamesIsReplacedWrittenIntoOrRefused) {
    ScratchDir dir("output_kinds");
    write_case(dir / "a.txt", {});
    write_case(dir / "b.txt", {});
    const std::vector<std::string> cases = {(dir / "a.txt").string(),
                                            (dir / "b.txt").string(),
                                            "--library",
                                            STAND_IN_LIBRARY,
                                            "--data-dir",
                                            dir.string(),
                                            "--quiet"};
    auto with_output = [&](const fs::path& output) {
        std::vector<std::string> a = cases;
        a.insert(a.end(), {"-o", output.string()});
        return a;
    };
    const ProgramRun reference = run_program(cases, dir.path());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string csv = reference.out;
    ASSERT_EQ(csv_records(csv).size(), 2u);

    {
        SCOPED_TRACE("a regular file: replaced");
        write_file(dir / "out.csv", "before\n");
        fs::permissions(dir / "out.csv", fs::perms(0640));
        const ProgramRun run = run_program(with_output(dir / "out.csv"), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(file_bytes(dir / "out.csv"), csv);
        EXPECT_EQ(fs::status(dir / "out.csv").permissions(), fs::perms(0640));
    }
    {
        SCOPED_TRACE("a link to a file: the file replaced, the link kept");
        fs::create_directories(dir / "kept");
        write_file(dir / "kept" / "real.csv", "before\n");
        fs::create_symlink(dir / "kept" / "real.csv", dir / "link.csv");
        const ProgramRun run = run_program(with_output(dir / "link.csv"), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(dir / "link.csv", ec), dir / "kept" / "real.csv");
        EXPECT_EQ(file_bytes(dir / "kept" / "real.csv"), csv);
    }
    {
        SCOPED_TRACE("/dev/null: written into, still the device");
        ASSERT_TRUE(is_character_device("/dev/null"));
        const ProgramRun run = run_program(with_output("/dev/null"), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(is_character_device("/dev/null"));
        EXPECT_EQ(run.out, "");
    }
    {
        SCOPED_TRACE("a FIFO: its reader gets the CSV");
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        FifoReader reader(dir / "fifo");
        ASSERT_TRUE(reader.opened());
        const ProgramRun run = run_program(with_output(dir / "fifo"), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(reader.finish(), csv);
        EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
    }
    {
        SCOPED_TRACE("a directory: refused before any case runs");
        fs::create_directories(dir / "results");
        std::vector<std::string> arguments = with_output(dir / "results");
        arguments.erase(std::find(arguments.begin(), arguments.end(), "--quiet"));
        // A case that would fail with a message of its own, were it read.
        write_file(dir / "broken.txt", "no saved input");
        arguments.push_back((dir / "broken.txt").string());
        const ProgramRun run = run_program(arguments, dir.path());
        expect_refused_alone(run, "the results file " + (dir / "results").string() +
                                      " cannot be written: Is a directory");
        EXPECT_TRUE(fs::is_empty(dir / "results"));
    }
}

#endif

#if defined(_WIN32)

TEST(BatchOutput, NulIsWrittenIntoAsADevice) {
    ScratchDir dir("output_nul");
    write_case(dir / "a.txt", {});
    const ProgramRun run = run_program({(dir / "a.txt").string(), "--library", STAND_IN_LIBRARY,
                                        "--data-dir", dir.string(), "--quiet", "-o", "NUL"},
                                       dir.path(), "cd /d " + quoted(dir.string()) + " && ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("results"), std::string::npos) << run.err;
    // Nothing was written beside it to take its place.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "stderr", "stdout"}));
}

#endif

}  // namespace
}  // namespace fsf::batch
