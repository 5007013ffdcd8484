// Case files and the path file read within bounds: a huge file costs the
// batch no more memory than a small one, fails its case with the reason and
// leaves the batch its ordinary status; a stop during the reading of such a
// file ends the batch at once.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "batch_test_support.h"
#include "child_process.h"
#include "previous_input.h"
#include "sanitizers.h"

namespace fsf::batch {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr std::uintmax_t kHuge = 2ull << 30;  // 2 GiB, a hole on the disk
constexpr std::size_t kBlanks = 192u << 20;   // 192 MiB of real blanks
constexpr long kMostKib = 160 * 1024;         // far below either file
// Reading gigabytes of holes takes seconds on an idle machine and minutes on
// a loaded one held to one core: the limit only stops a reading that would
// never end.
constexpr std::chrono::minutes kReadingLimit{10};
// A file that takes minutes to read through even at several GB/s: a stop
// that waited for the end of its reading would come far later than this
// bound, which leaves a loaded machine all the time it needs for a stop.
constexpr std::uintmax_t kVast = 256ull << 30;  // 256 GiB, a hole on the disk
constexpr std::chrono::seconds kStopWithin{30};

// A file of `size` zero bytes that costs the disk nothing.
void write_sparse(const fs::path& file, std::uintmax_t size) {
    write_file(file, "");
    fs::resize_file(file, size);
}

void write_blanks(const fs::path& file, std::size_t count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string block(1 << 20, ' ');
    for (std::size_t written = 0; written < count; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ASSERT_TRUE(out) << file;
}

using fsf::test::kUnderAddressSanitizer;

// The batch program as a child of this test, its output and messages in
// files of `dir`; started, and the number of the child returned. Its
// address space is limited to `most_bytes` where given, but not under the
// address sanitizer, whose shadow memory alone is larger.
pid_t start_program(const std::vector<std::string>& arguments, const fs::path& dir,
                    std::optional<rlim_t> most_bytes = std::nullopt) {
    std::vector<std::string> texts{BATCH_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
        if (most_bytes && !kUnderAddressSanitizer) {
            const rlimit limit{*most_bytes, *most_bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
        }
        execv(argv[0], argv.data());
        _exit(121);
    }
    return pid;
}

struct Ended {
    bool in_time = false;
    bool exited = false;
    int status = -1;  // the exit status, or the signal that ended it
    long peak_kib = 0;
    std::chrono::milliseconds took{0};
};
Ended wait_for(pid_t pid, std::chrono::milliseconds limit) {
    Ended end;
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            end.in_time = true;
            break;
        }
        if (std::chrono::steady_clock::now() - started >= limit) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    end.peak_kib = usage.ru_maxrss;
    return end;
}

// Whether the process has `file` open and has read some of it.
bool reading(pid_t pid, const fs::path& file) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    for (fs::directory_iterator it(proc + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(it->path(), link_ec) != real) continue;
        std::ifstream info(proc + "/fdinfo/" + it->path().filename().string());
        std::string name;
        long long position = 0;
        while (info >> name) {
            if (name == "pos:" && info >> position && position > 0) return true;
        }
    }
    return false;
}

// The reason that the recall gives for the bytes, as the batch words it.
std::string unusable(const std::string& bytes) {
    return "it cannot be used: " + reason_of(read_stored_input(bytes));
}

TEST(BatchReading, HugeFilesCostNoMoreMemoryAndFailTheirCaseWithTheReason) {
    ScratchDir dir("huge_files");
    fs::create_directories(dir / "cases");
    write_case(dir / "cases" / "1_sound.txt", {});
    write_sparse(dir / "cases" / "2_zero_bytes.txt", kHuge);
    write_blanks(dir / "cases" / "3_blanks.txt", kBlanks);
    write_sparse(dir / "paths.dat", kHuge / 2);
    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> rows;  // status and reason
    };
    const std::vector<Case> table = {
        {"case files",
         {(dir / "cases").string(), "--data-dir", dir.string()},
         {{"ok", ""},
          // A first item of two thousand million bytes is no number, as
          // one of 65 is not.
          {"failed", unusable(std::string(65, '\0'))},
          {"failed", unusable(std::string(1000, ' '))}}},
        {"path file",
         {(dir / "cases" / "1_sound.txt").string(), "--path-file", (dir / "paths.dat").string()},
         {{"ok", ""}}},
    };
    for (const Case& c : table) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--library", STAND_IN_LIBRARY, "-j", "1"});
        // Within an address space of 1 GiB, which reading the files whole
        // would exceed.
        const Ended end =
            wait_for(start_program(arguments, dir.path(), rlim_t{1} << 30), kReadingLimit);
        ASSERT_TRUE(end.in_time) << c.what;
        ASSERT_TRUE(end.exited) << c.what << ": ended by signal " << end.status << "\n"
                                << file_bytes(dir / "stderr");
        const bool any_failed = c.rows.size() > 1;
        EXPECT_EQ(end.status, any_failed ? 1 : 0) << c.what << "\n" << file_bytes(dir / "stderr");
        EXPECT_LT(end.peak_kib, kMostKib) << c.what;
        std::printf("%s: peak %ld KiB in %lld ms\n", c.what.c_str(), end.peak_kib,
                    static_cast<long long>(end.took.count()));

        auto rows = csv_records(file_bytes(dir / "stdout"));
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["status"], c.rows[i].first) << c.what << ", row " << i;
            EXPECT_EQ(rows[i]["reason"], c.rows[i].second) << c.what << ", row " << i;
        }
    }
}

TEST(BatchReading, AStopDuringTheReadingOfAHugeFileEndsTheBatchAtOnce) {
    ScratchDir dir("huge_stop");
    write_sparse(dir / "huge.txt", kVast);
    write_case(dir / "sound.txt", {});
    // The same huge file again and again: whenever the stop comes, a read of
    // it is under way.
    std::vector<std::string> arguments(8, (dir / "huge.txt").string());
    arguments.insert(arguments.end(), {(dir / "sound.txt").string(), "--library", STAND_IN_LIBRARY,
                                       "--data-dir", dir.string()});
    const pid_t batch = start_program(arguments, dir.path());
    // The stop comes once the reading is under way (and so the batch's
    // handling of the stop in place).
    if (!eventually([&] { return reading(batch, dir / "huge.txt"); })) {
        kill(batch, SIGKILL);
        waitpid(batch, nullptr, 0);
        FAIL() << "the batch never read the file\n" << file_bytes(dir / "stderr");
    }
    kill(batch, SIGINT);
    const Ended end = wait_for(batch, kStopWithin);
    ASSERT_TRUE(end.in_time) << "the stop did not take effect while the file was read";
    ASSERT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, 128 + SIGINT) << file_bytes(dir / "stderr");
    auto rows = csv_records(file_bytes(dir / "stdout"));
    ASSERT_EQ(rows.size(), 9u) << file_bytes(dir / "stderr");
    // A case whose reading the stop cut short is a stopped one, to run again.
    for (auto& row : rows) {
        EXPECT_TRUE(row["status"] == "stopped" ||
                    (row["status"] == "failed" && row["reason"] == unusable(std::string(65, '\0'))))
            << row["status"] << ": " << row["reason"];
    }
    EXPECT_EQ(rows.back()["status"], "stopped");
}

}  // namespace
}  // namespace fsf::batch

#endif
