// What stands at a path, and a file opened for reading only where it is an
// ordinary one: a FIFO or device is refused at once, never waited for.
#include "regular_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "platform_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#endif

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;
using test::write_bytes;
using Why = NotOpened::Why;
using namespace std::chrono_literals;

// One thing that may stand at a path, with what file_kind and open_for_reading must say of it. The
// name make returns need not lie in `dir`: devices are named by their own paths.
struct Row {
    const char* what;
    // Makes what stands there in `dir`; gives the name to look at.
    std::function<fs::path(const fs::path& dir)> make;
    FileKind kind;
    // Where this is empty the row's reason is not looked at.
    std::optional<Why> refused;  // nothing: opened
    std::string reason;
};

std::vector<Row> rows() {
    // For rows that make nothing: the function it returns only joins the name to the directory. It
    // keeps the bare pointer, which is sound for the string literals passed here.
    auto in_dir = [](const char* name) {
        return [name](const fs::path& dir) { return dir / name; };
    };
    std::vector<Row> out {
        {"an ordinary file",
         [](const fs::path& dir) {
             write_bytes(dir / "PATH.DAT", "TOPO=C:\\T\r\n");
             return dir / "PATH.DAT";
         },
         FileKind::regular, std::nullopt, ""},
            {"an empty file",
             [](const fs::path& dir) {
                 // A length of zero is no ground for refusal: the file opens, and its end comes at
                 // the first read.
                 write_bytes(dir / "PATH.DAT", "");
                 return dir / "PATH.DAT";
             },
             FileKind::regular, std::nullopt, ""},
            {"nothing", in_dir("PATH.DAT"), FileKind::missing, Why::missing, errno_text(ENOENT)},
            {"no directory on the way", in_dir("missing/PATH.DAT"), FileKind::missing, Why::missing,
             errno_text(ENOENT)},
            {"a directory",
             [](const fs::path& dir) {
                 // A directory has a kind of its own, yet is refused with the same Why as a FIFO;
                 // the reason text tells the two apart.
                 fs::create_directory(dir / "PATH.DAT");
                 return dir / "PATH.DAT";
             },
             FileKind::directory, Why::not_a_file, errno_text(EISDIR)},
#if defined(_WIN32)
            {"the null device", [](const fs::path&) { return fs::path("NUL"); }, FileKind::other,
             Why::not_a_file, kNotARegularFile},
            {"the null device in a directory", in_dir("NUL"), FileKind::other, Why::not_a_file,
             kNotARegularFile},
            {"the console", [](const fs::path&) { return fs::path("CON"); }, FileKind::other,
             Why::not_a_file, kNotARegularFile},
            {"a device by its \\\\.\\ name", [](const fs::path&) { return fs::path("\\\\.\\NUL"); },
             FileKind::other, Why::not_a_file, kNotARegularFile},
            {"a pipe that nobody made",
             [](const fs::path&) { return fs::path("\\\\.\\pipe\\fsf-platform-none"); },
             FileKind::other, Why::not_a_file, kNotARegularFile},
#else
            {"a file on the way",
             [](const fs::path& dir) {
                 // An ordinary file used as a directory gives ENOTDIR rather than ENOENT. Both
                 // count as missing, and the reason keeps the difference.
                 write_bytes(dir / "file", "");
                 return dir / "file" / "PATH.DAT";
             },
             FileKind::missing, Why::missing, errno_text(ENOTDIR)},
            {"a FIFO",
             [](const fs::path& dir) {
                 ::mkfifo((dir / "PATH.DAT").c_str(), 0600);
                 return dir / "PATH.DAT";
             },
             FileKind::other, Why::not_a_file, kNotARegularFile},
            {"the null device", [](const fs::path&) { return fs::path("/dev/null"); },
             FileKind::other, Why::not_a_file, kNotARegularFile},
            {"a link to a file",
             [](const fs::path& dir) {
                 write_bytes(dir / "end", "x");
                 // The link's text is relative, so it is resolved from the link's own directory
                 // and leads to dir/end.
                 fs::create_symlink("end", dir / "PATH.DAT");
                 return dir / "PATH.DAT";
             },
             FileKind::regular, std::nullopt, ""},
            {"a link to a FIFO",
             [](const fs::path& dir) {
                 ::mkfifo((dir / "fifo").c_str(), 0600);
                 fs::create_symlink("fifo", dir / "PATH.DAT");
                 return dir / "PATH.DAT";
             },
             FileKind::other, Why::not_a_file, kNotARegularFile},
            {"a link whose end is missing",
             [](const fs::path& dir) {
                 // The link itself exists, but the kind is judged by where it leads, so the answer
                 // is missing.
                 fs::create_symlink("end", dir / "PATH.DAT");
                 return dir / "PATH.DAT";
             },
             FileKind::missing, Why::missing, errno_text(ENOENT)},
#endif
    };
    return out;
}

TEST(RegularFile, WhatStandsThereAndWhetherItOpensForReading) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        // A new directory for each row, as most rows make the same name, PATH.DAT.
        const fs::path file = row.make(dir.path());
        EXPECT_EQ(file_kind(file), row.kind);
#if !defined(_WIN32)
        // Never waits for a writer, which would be for good: in a child that
        // is stopped if it does.
        const fsf::test::ChildEnd end = fsf::test::in_child(
            [&] { return open_for_reading(file).failed() == row.refused.has_value() ? 0 : 1; },
            fsf::test::kPatience);
        // The test must stop here if the child waited, for the next open runs in this process and
        // would wait as well.
        ASSERT_TRUE(end.in_time) << "the open waited";
#endif
        // Opened a second time because the child gives back only a number; the Why and the reason
        // can be compared only in this process.
        auto opened = open_for_reading(file);
        if (!row.refused) {
            EXPECT_TRUE(opened);
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().why, *row.refused);
        EXPECT_EQ(reason_of(opened), row.reason);
    }
}

TEST(RegularFile, ReadsEveryByteThenTheEnd) {
    ScratchDirectory dir;
    std::string bytes;
    // 5000 bytes are 19 full rounds of the 256 values and 136 more, so line ends and control bytes
    // are among them and a read that translated text would show.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 256);  // zero bytes among them
    write_bytes(dir / "Last_input.txt", bytes);
    auto opened = open_for_reading(dir / "Last_input.txt");
    ASSERT_TRUE(opened) << reason_of(opened);
    const OwnedHandle& file = *opened;
    std::string back;
    // Smaller than the file: it takes at least five reads to get the 5000 bytes, and one more to
    // be told the end.
    char buffer[1000];
    for (;;) {
        auto n = read_some(file, buffer, sizeof buffer);
        ASSERT_TRUE(n) << reason_of(n);
        const std::size_t got = *n;
        // Checked before the append below, which takes this count as the length to copy from the
        // buffer.
        ASSERT_LE(got, sizeof buffer);
        // Zero bytes is the end of the file; an error comes as a failed result instead, so the two
        // cannot be confused.
        if (got == 0) break;
        back.append(buffer, got);
    }
    EXPECT_EQ(back, bytes);
    // A failed read gives the system's words.
    auto failed = read_some(OwnedHandle(), buffer, 1);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(reason_of(failed).empty());
}

#if !defined(_WIN32)

TEST(RegularFile, AFileThatMayNotBeReadIsUnreadableWithTheReason) {
    ScratchDirectory dir;
    // Other users may pass through the directory, so the refusal can come only from the file's own
    // mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    write_bytes(dir / "PATH.DAT", "TOPO=C:\\T\r\n");
    // Root may read a file even with mode 0, which is why the open below runs as another user.
    ASSERT_EQ(::chmod((dir / "PATH.DAT").c_str(), 0), 0);
    const int status = test::as_other_user([&] {
        auto opened = open_for_reading(dir / "PATH.DAT");
        if (opened) return 1;
        if (opened.failure().why != Why::unreadable) return 2;
        return reason_of(opened) == errno_text(EACCES) ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "1: opened, 2: not unreadable, 3: another reason";
}

#endif

}  // namespace
}  // namespace fsf::platform
