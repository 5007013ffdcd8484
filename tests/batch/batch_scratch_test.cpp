// A scratch directory that fills up: the cases go on in the system's
// temporary directory from the first one that finds no room, instead of
// every case failing for want of a few hundred bytes in memory.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "batch_test_support.h"

namespace fsf::batch {
namespace {

using namespace test;

#if defined(__linux__)

// The command that runs what follows it in a mount namespace of its own, in
// which a memory file system of 64 KiB at `full` is filled to its last byte
// first: directories can still be made there, files too, but no byte written.
std::string on_full_memory_file_system(const fs::path& full) {
    const std::string at = quoted(full.string());
    const std::string script = "mount -t tmpfs -o size=64k tmpfs " + at +
                               " || exit 99; dd if=/dev/zero of=" + at +
                               "/filler bs=4k 2>/dev/null; exec \"$0\" \"$@\"";
    return "unshare -m --propagation private sh -c " + quoted(script) + " ";
}

// Why a memory file system cannot be mounted for the test, if it cannot.
std::string why_no_mount(const ScratchDir& dir) {
    if (geteuid() != 0) return "mounting a memory file system needs root";
    fs::create_directories(dir / "probe");
    ProgramRun probe =
        run_program({"--version"}, dir.path(), on_full_memory_file_system(dir / "probe"));
    if (probe.status != 0) {
        return "no memory file system could be mounted in a mount namespace of the test's own "
               "(unshare -m, mount -t tmpfs): " +
               probe.err;
    }
    return {};
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(BatchScratch, AFullScratchDirectorySendsTheCasesToTheTemporaryDirectory) {
    ScratchDir dir("full_scratch");
    if (std::string reason = why_no_mount(dir); !reason.empty()) GTEST_SKIP() << reason;
    fs::create_directories(dir / "cases");
    fs::create_directories(dir / "full");
    fs::create_directories(dir / "tmp");
    for (int i = 0; i < 8; ++i) {
        write_power_case(dir / "cases" / ("case_" + std::to_string(10 + i) + ".txt"),
                         "00" + std::to_string(10 + i) + ".0", i % 3);
    }
    const std::string tmpdir = "TMPDIR=" + quoted((dir / "tmp").string()) + " ";
    ProgramRun plain = run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY,
                                    "--data-dir", dir.string(), "-o", (dir / "plain.csv").string()},
                                   dir.path(), tmpdir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string expected = file_bytes(dir / "plain.csv");
    ASSERT_EQ(csv_records(expected).size(), 8u);

    // Each way of isolation: a process per case learns it from the batch, a
    // reloading server by itself, the copies of a fork server from the copy
    // that found the directory full.
    for (const std::string isolation : {"fork", "reload", "process"}) {
        SCOPED_TRACE(isolation);
        fs::remove(dir / "out.csv");
        ProgramRun run =
            run_program({(dir / "cases").string(), "--library", STAND_IN_LIBRARY, "--data-dir",
                         dir.string(), "--isolation", isolation, "-j", "2", "--scratch-dir",
                         (dir / "full").string(), "-o", (dir / "out.csv").string()},
                        dir.path(), tmpdir + on_full_memory_file_system(dir / "full"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(file_bytes(dir / "out.csv"), expected);
        // Said once, however many workers found it full.
        EXPECT_EQ(occurrences(run.err, "could not be written: No space left on device"), 1u)
            << run.err;
        EXPECT_EQ(occurrences(run.err,
                              ": this case and those after it write Last_input.txt "
                              "below " +
                                  (dir / "tmp").string() + "/fieldstrength-batch-"),
                  1u)
            << run.err;
        EXPECT_EQ(files_in(dir / "tmp"), 0u) << "the fallback directory was left";
    }
}

#endif

}  // namespace
}  // namespace fsf::batch
