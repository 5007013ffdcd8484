// The file writer: what stands in the target's place decides how it is
// taken; a write cut short leaves the earlier file; the replaced file keeps
// its permissions; a direct write where no temporary may be made.
#include "replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "failure_text.h"
#include "platform_test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "child_process.h"
#endif

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchDirectory;
using test::write_bytes;
using namespace std::chrono_literals;
using fsf::test::failure_text;

// The two contents differ, so a look at a file tells which write it holds. They are compared byte
// for byte, line ends included.
constexpr const char* kOld = "earlier contents\r\n";
constexpr const char* kNew = "0,0,0,0.1\r\n\"new contents\"\r\n";

// Opens, writes and commits; the first failure, if any.
std::optional<std::string> replace_through(const fs::path& target, Streams streams,
                                           std::string_view bytes, bool* streamed = nullptr) {
    // On any early return the writer goes out of scope without a commit, so the target must then
    // be as it was before.
    auto opened = FileReplacement::open(target, streams);
    if (!opened) return reason_of(opened);
    FileReplacement& file = *opened;
    // Set only after a successful open. Where the open is refused the caller's value stays, so
    // callers start it at false.
    if (streamed) *streamed = file.streaming();
    if (auto written = file.write(bytes); !written) return reason_of(written);
    return failure_text(file.commit());
}

#if !defined(_WIN32)

// The inode of a file: a file replaced through a rename has a new one, a
// file written in place keeps its own.
ino_t inode_of(const fs::path& file) {
    // stat follows links, so for a link this is the inode of the file at its end.
    struct stat st {};
    // Zero stands for a file that cannot be looked at, such as one not made yet.
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One case of what may stand at the target, with the outcome of a whole open, write and commit,
// and with what the directory must hold afterwards.
struct PlaceRow {
    const char* what;
    // Makes what stands at the target in `dir`; gives the target's name.
    std::function<fs::path(const fs::path& dir)> make;
    Streams streams;
    // Compared with the first failure of the three steps, whichever of them gave it.
    std::optional<std::string> failure;  // nothing: the bytes are taken
    // Whether the opened writer said it was streaming; false too where the open was refused.
    bool streamed;
    // Where the bytes must be afterwards; empty for none to check.
    const char* written_to;
    // The directory's names afterwards: nothing left beside them, a link
    // still a link.
    std::vector<std::string> names_after;
};

TEST(FileReplacement, WhatStandsInTheTargetsPlaceDecidesHowItIsTaken) {
    // Shared by rows that need nothing but an ordinary file with the earlier contents.
    auto file_with_old = [](const fs::path& dir) {
        write_bytes(dir / "file.txt", kOld);
        return dir / "file.txt";
    };
    const std::vector<PlaceRow> rows{
        {"no file yet",
         [](const fs::path& dir) { return dir / "file.txt"; },
         Streams::refused,
         std::nullopt,
         false,
         "file.txt",
         {"file.txt"}},
        {"an ordinary file",
         file_with_old,
         Streams::refused,
         std::nullopt,
         false,
         "file.txt",
         {"file.txt"}},
        {"a link to a file in another directory",
         [&](const fs::path& dir) {
             fs::create_directory(dir / "elsewhere");
             write_bytes(dir / "elsewhere" / "end.txt", kOld);
             // The new bytes must land in elsewhere/end.txt while file.txt stays a link. A rename
             // onto the link's own name would leave the earlier contents at the end of the link.
             fs::create_symlink(fs::path("elsewhere") / "end.txt", dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::refused,
         std::nullopt,
         false,
         "elsewhere/end.txt",
         {"elsewhere", "file.txt"}},
        {"a chain of links, one of them absolute",
         [&](const fs::path& dir) {
             write_bytes(dir / "end.txt", kOld);
             // The first step from file.txt is relative and the second absolute, so each link's
             // text must be resolved in its own way before the end is found.
             fs::create_symlink(dir / "end.txt", dir / "second");
             fs::create_symlink("second", dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::refused,
         std::nullopt,
         false,
         "end.txt",
         {"end.txt", "file.txt", "second"}},
        {"a link whose end is missing",
         [](const fs::path& dir) {
             // Nothing stands at the end yet: the write makes end.txt and leaves the link leading
             // to it.
             fs::create_symlink("end.txt", dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::refused,
         std::nullopt,
         false,
         "end.txt",
         {"end.txt", "file.txt"}},
        {"a loop of links",
         [](const fs::path& dir) {
             // file.txt leads to b and b back to file.txt, so following them has to stop with
             // ELOOP. Streams are allowed here to show that this does not change the answer.
             fs::create_symlink("b", dir / "file.txt");
             fs::create_symlink("file.txt", dir / "b");
             return dir / "file.txt";
         },
         Streams::allowed,
         errno_text(ELOOP),
         false,
         "",
         {"b", "file.txt"}},
        {"a directory",
         [](const fs::path& dir) {
             // Allowing streams does not let a directory through; the refusal keeps its own
             // reason, EISDIR.
             fs::create_directory(dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::allowed,
         errno_text(EISDIR),
         false,
         "",
         {"file.txt"}},
        {"a link to a directory",
         [](const fs::path& dir) {
             fs::create_directory(dir / "sub");
             // Judged by its end, the link is refused as the directory would be, and both names
             // stay.
             fs::create_symlink("sub", dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::refused,
         errno_text(EISDIR),
         false,
         "",
         {"file.txt", "sub"}},
        {"a FIFO, streams refused",
         [](const fs::path& dir) {
             ::mkfifo((dir / "file.txt").c_str(), 0600);
             // With streams refused the FIFO is turned away by its kind, so no reader is needed
             // and nothing waits for one.
             return dir / "file.txt";
         },
         Streams::refused,
         kNotARegularFile,
         false,
         "",
         {"file.txt"}},
        {"a link to a FIFO, streams refused",
         [](const fs::path& dir) {
             ::mkfifo((dir / "fifo").c_str(), 0600);
             fs::create_symlink("fifo", dir / "file.txt");
             return dir / "file.txt";
         },
         Streams::refused,
         kNotARegularFile,
         false,
         "",
         {"fifo", "file.txt"}},
        {"a character device, streams refused",
         [](const fs::path&) { return fs::path("/dev/null"); },
         Streams::refused,
         kNotARegularFile,
         false,
         "",
         {}},
        {"a character device, streams allowed",
         [](const fs::path&) { return fs::path("/dev/null"); },
         Streams::allowed,
         std::nullopt,
         true,
         "",
         {}},
        {"a socket, streams allowed",
         [](const fs::path& dir) {
             // Binding makes the socket's name in the directory, and closing the descriptor does
             // not remove it. Even where streams are allowed a socket is refused.
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string name = (dir / "file.txt").string();
             // The address starts zeroed and at most its size less one is copied, so the path in
             // it ends with a zero byte.
             name.copy(address.sun_path, sizeof address.sun_path - 1);
             ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(s);
             return dir / "file.txt";
         },
         Streams::allowed,
         kNotARegularFile,
         false,
         "",
         {"file.txt"}},
    };
    for (const PlaceRow& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        const fs::path target = row.make(dir.path());
        // Reset for each row, because a refused open leaves it untouched.
        bool streamed = false;
        EXPECT_EQ(replace_through(target, row.streams, kNew, &streamed), row.failure);
        EXPECT_EQ(streamed, row.streamed);
        if (*row.written_to) {
            EXPECT_EQ(bytes_of(dir / row.written_to), kNew);
        }
        // The names are compared as a list, order included, so each row gives them sorted.
        EXPECT_EQ(dir.names(), row.names_after);
        if (row.failure) {
            // What stood there stands there still.
            const fs::file_status what = fs::symlink_status(target);
            // symlink_status does not follow links, so a link counts as a link here. A regular
            // file would mean that the refused write had put one in its place.
            EXPECT_FALSE(fs::is_regular_file(what));
        }
    }
}

TEST(FileReplacement, AFifoIsAStreamThatNeverHoldsTheProgram) {
    ScratchDirectory dir;
    const fs::path fifo = dir / "results.csv";
    // The same FIFO serves the three parts below: without a reader, with one, and with one that
    // goes away.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // No reader: refused at once instead of waiting for one, which would
    // last for good.
    const fsf::test::ChildEnd end = fsf::test::in_child(
        [&] {
            // Opening a FIFO for writing normally waits for a reader. The child keeps such a wait
            // from holding the whole test run.
            auto opened = FileReplacement::open(fifo, Streams::allowed);
            return !opened && reason_of(opened) == "no program reads from it" ? 0 : 1;
        },
        fsf::test::kPatience);
    EXPECT_TRUE(end.in_time) << "the open waited for a reader";
    EXPECT_EQ(end.status, 0) << "1: opened, or another reason";

    // A reader: the bytes reach it as they are written.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader was opened without blocking, so it did not wait for a writer, and the reads below
    // return at once even if no bytes came.
    ASSERT_GE(reader, 0);
    {
        // This writer ends with its block, so the next one opened on the FIFO is the only writer
        // then.
        auto opened = FileReplacement::open(fifo, Streams::allowed);
        ASSERT_TRUE(opened) << reason_of(opened);
        FileReplacement& stream = *opened;
        EXPECT_TRUE(stream.streaming());
        ASSERT_EQ(failure_text(stream.write("first,")), std::nullopt);
        // Zeroed, so that the six bytes read into it end as a string.
        char buffer[64] = {};
        // Read before the commit: a stream's bytes go out with the write and are not held back
        // until the file is complete.
        EXPECT_EQ(::read(reader, buffer, sizeof buffer), 6);
        EXPECT_EQ(std::string(buffer), "first,");
        ASSERT_EQ(failure_text(stream.write("second")), std::nullopt);
        EXPECT_EQ(failure_text(stream.commit()), std::nullopt);
        EXPECT_EQ(::read(reader, buffer, sizeof buffer), 6);
        // Written, committed or kept: the FIFO stays.
        auto kept = stream.keep_as_free_name([&](int) { return dir / "kept"; }, 1);
        // After the commit there is nothing left to keep under another name, and the call says so
        // instead of making a file.
        ASSERT_FALSE(kept);
        EXPECT_EQ(reason_of(kept), "the file is already complete");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The reader gone: a failure, not the end of the program by its signal.
    auto opened = FileReplacement::open(fifo, Streams::allowed);
    ::close(reader);
    // The order matters: the open needs the reader, and the reader is closed only afterwards, so
    // that the write is the step that fails.
    ASSERT_TRUE(opened) << reason_of(opened);
    // A write to a pipe without readers raises SIGPIPE, which by default ends the process. The
    // caller must get EPIPE as an ordinary failure instead.
    EXPECT_EQ(failure_text(opened->write("lost")), errno_text(EPIPE));
    // A signal held back during the write could still be waiting and would strike once it was let
    // through, so the pending set is looked at too.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "the signal was left pending";
}

TEST(FileReplacement, APipeByALinkThatNamesNoFileIsAStreamToo) {
    // As /dev/stdout leads to a pipe that no directory holds: the pipe is
    // known by what the open would reach, not by the link's text.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // For a write end numbered 5 this is /proc/self/fd/5, a link whose text names the pipe and not
    // a path that could be looked up in a directory.
    const fs::path name = "/proc/self/fd/" + std::to_string(ends[1]);
    {
        auto opened = FileReplacement::open(name, Streams::allowed);
        ASSERT_TRUE(opened) << reason_of(opened);
        FileReplacement& stream = *opened;
        EXPECT_TRUE(stream.streaming());
        ASSERT_EQ(failure_text(stream.write("through the link")), std::nullopt);
        EXPECT_EQ(failure_text(stream.commit()), std::nullopt);
    }
    ::close(ends[1]);
    char buffer[64] = {};
    // All write ends are closed by now, so if nothing had been written this read would return 0
    // rather than wait. The text is 16 bytes long.
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer - 1), 16);
    EXPECT_EQ(std::string(buffer), "through the link");
    ::close(ends[0]);
}

TEST(FileReplacement, AWriteCutShortLeavesTheEarlierFile) {
    // What the system refuses for real: a file larger than the limit set for
    // the process, in a child of its own; and a writer given up unfinished.
    struct Row {
        const char* what;
        // Chooses the way the write is cut short: by the system's limit, or by a writer that ends
        // without a commit.
        bool size_limit;
        bool commit;
    };
    const Row rows[] = {
        {"over the file size limit", true, true},
        {"given up before its commit", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        const fs::path target = dir / "file.txt";
        write_bytes(target, kOld);
        const fsf::test::ChildEnd end = fsf::test::in_child(
            [&] {
                if (row.size_limit) {
                    // By default this signal ends the process when the limit is passed. Ignored,
                    // it lets the write fail with EFBIG, which is what is looked at here.
                    std::signal(SIGXFSZ, SIG_IGN);
                    // 100 bytes against a write of 200, so the contents cannot fit. The limit
                    // holds for the child alone and ends with it.
                    const rlimit limit{100, 100};
                    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
                }
                auto opened = FileReplacement::open(target);
                if (!opened) return 1;
                FileReplacement& file = *opened;
                const auto written = failure_text(file.write(std::string(200, 'x')));
                // Returning destroys the writer with its bytes written but not committed, which
                // must remove the temporary.
                if (!row.size_limit) return written ? 2 : 0;  // the writer ends unfinished
                if (written != errno_text(EFBIG)) return 3;
                // Every later call repeats the first failure.
                if (failure_text(file.write("y")) != errno_text(EFBIG)) return 4;
                // A commit that succeeded here would put a file cut off at the limit in the place
                // of the whole earlier one.
                if (failure_text(file.commit()) != errno_text(EFBIG)) return 5;
                return 0;
            },
            fsf::test::kPatience);
        ASSERT_TRUE(end.in_time);
        EXPECT_EQ(end.status, 0) << "1: not opened, 2: write failed, 3: another reason, "
                                    "4, 5: a later call did not repeat it";
        // Looked at from the parent once the child has ended, so this is what a later run of the
        // program would find.
        EXPECT_EQ(bytes_of(target), kOld);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"file.txt"}) << "a temporary was left";
    }
}

TEST(FileReplacement, TheReplacedFileKeepsItsPermissionsANewOneTheFileMasks) {
    struct Row {
        const char* what;
        bool old_file;
        mode_t mode;  // the old file's
        mode_t mask;
        mode_t expected;
    };
    // A replaced file takes the old file's mode whatever the mask is. A new one starts from 0666
    // less the mask: 022 leaves 0644, and 077 leaves 0600.
    const Row rows[] = {
        {"owner and group may read", true, 0640, 022, 0640},
        {"everybody may write, whatever the mask", true, 0666, 077, 0666},
        {"set-group-ID kept", true, 02750, 022, 02750},
        {"a new file under the mask 022", false, 0, 022, 0644},
        {"a new file under the mask 077", false, 0, 077, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        const fs::path target = dir / "file.txt";
        if (row.old_file) {
            write_bytes(target, kOld);
            // chmod is not subject to the mask, so the old file has exactly the row's mode
            // whatever mask the test was started with.
            ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        }
        // The mask belongs to the whole process. It is put back before the first assertion, as one
        // that failed would leave the test with the row's mask still set.
        const mode_t before = ::umask(row.mask);
        const std::optional<std::string> failure = replace_through(target, Streams::refused, kNew);
        ::umask(before);
        ASSERT_EQ(failure, std::nullopt);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // 07777 drops the file type and keeps the permissions with the set-ID and sticky bits, so
        // 02750 can be compared whole.
        EXPECT_EQ(st.st_mode & 07777, row.expected);
        EXPECT_EQ(bytes_of(target), kNew);
    }
}

TEST(ReplaceFile, WhereNoTemporaryMayBeMadeTheFileIsWrittenInPlace) {
    struct Row {
        const char* what;
        bool old_file;
        // The file's mode alone decides whether it may be written in place; dir_mode decides
        // whether a new file may be made beside it.
        mode_t file_mode;
        mode_t dir_mode;
        bool others_file;  // the file belongs to root, the writer is another user
        std::optional<std::string> failure;
        // Compared only where there was a file before and the write succeeded.
        bool in_place;  // the file keeps its inode
    };
    // The read-only file is refused although its directory would allow a replacement. In the
    // sticky directory a new file may be made, but only an owner may rename over root's file, so
    // it is written in place.
    const Row rows[] = {
        {"a writable directory: replaced", true, 0666, 0777, false, std::nullopt, false},
        {"a directory that takes no new file", true, 0666, 0555, false, std::nullopt, true},
        {"no new file and no file", false, 0, 0555, false, errno_text(EACCES), false},
        {"a read-only file in a writable directory", true, 0444, 0777, false, errno_text(EACCES),
         false},
        // Last: where it cannot be made, the test ends there.
        {"a sticky directory, another user's file", true, 0666, 01777, true, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The skip leaves the whole test, not just this row, so a row placed after this one would
        // not run without root.
        if (row.others_file && geteuid() != 0) {
            GTEST_SKIP() << "another user's file needs root to be made";
        }
        ScratchDirectory scratch;
        // The other user must be able to pass through here to reach the directory inside it.
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        // The row's mode goes on a directory of its own, and the scratch directory around it stays
        // usable.
        const fs::path dir = scratch / "program";
        fs::create_directory(dir);
        const fs::path target = dir / "Last_input.txt";
        if (row.old_file) {
            write_bytes(target, kOld);
            // Set after the contents are written, for without root a file of mode 0444 could no
            // longer be opened for writing.
            ASSERT_EQ(::chmod(target.c_str(), row.file_mode), 0);
            // The writer's own file, but for the row of another user's.
            if (geteuid() == 0 && !row.others_file) {
                ASSERT_EQ(::chown(target.c_str(), test::kNobody, test::kNobody), 0);
            }
        }
        // In the sticky row the directory stays root's as well, since its owner would be free to
        // replace any file in it.
        if (geteuid() == 0 && !row.others_file) {
            ASSERT_EQ(::chown(dir.c_str(), test::kNobody, test::kNobody), 0);
        }
        // Set only after the file is made, for a directory of mode 0555 takes no new names unless
        // root makes them.
        ASSERT_EQ(::chmod(dir.c_str(), row.dir_mode), 0);
        // Taken before the write: a file written in place keeps this number, and one put there by
        // a rename has another.
        const ino_t before = inode_of(target);

        const int status = test::as_other_user([&] {
            const std::optional<std::string> failure = failure_text(replace_file(target, kNew));
            if (failure != row.failure) {
                // The step gives back only a number, so the reason is printed here or it would be
                // lost.
                std::fprintf(stderr, "replace_file: %s\n", failure ? failure->c_str() : "done");
                return 1;
            }
            return 0;
        });
        EXPECT_EQ(status, 0) << "1: another outcome";
        // A failure must leave the earlier contents. Where there was no file, bytes_of gives an
        // empty string, as it does for any file it cannot open.
        EXPECT_EQ(bytes_of(target), row.failure ? (row.old_file ? kOld : "") : kNew);
        if (row.old_file && !row.failure) {
            EXPECT_EQ(inode_of(target) == before, row.in_place);
        }
        ::chmod(dir.c_str(), 0755);
        // The directory is writable again by now, so what is in it can be removed without root
        // too.
        EXPECT_EQ(ScratchDirectory::names_in(dir), row.old_file
                                                       ? std::vector<std::string>{"Last_input.txt"}
                                                       : std::vector<std::string>{})
            << "a temporary was left";
    }
}

TEST(ReplaceFile, AFifoOrDeviceIsRefusedAtOnce) {
    ScratchDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "Last_input.txt").c_str(), 0600), 0);
    // In a child, because an open that waited for a reader would never come back.
    const fsf::test::ChildEnd end = fsf::test::in_child(
        [&] {
            return failure_text(replace_file(dir / "Last_input.txt", kNew)) == kNotARegularFile ? 0
                                                                                                : 1;
        },
        fsf::test::kPatience);
    EXPECT_TRUE(end.in_time) << "the write waited for a reader";
    EXPECT_EQ(end.status, 0);
    // A rename over the name would have put a regular file where the FIFO stood.
    EXPECT_TRUE(fs::is_fifo(dir / "Last_input.txt"));
    // Called in this process: opening the null device does not wait, so only the answer is in
    // question.
    EXPECT_EQ(failure_text(replace_file("/dev/null", kNew)), kNotARegularFile);
}

#endif  // POSIX

// The names beside results.csv that a kept file may take, in order.
fs::path kept_name(const fs::path& target, int n) {
    fs::path name = target;
    // Appended to the name itself, not as a further step of the path: results.csv with n = 2 gives
    // results.csv.2.kept in the same directory.
    name += "." + std::to_string(n) + ".kept";
    return name;
}

TEST(FileReplacement, KeptUnderTheFirstFreeNameTheTargetStays) {
    struct Row {
        const char* what;
        int taken;  // of the names, from the first
        std::optional<int> kept_as;
    };
    // Three names may be tried in each row. With two taken the third is used; with three taken
    // none is left and keeping fails.
    const Row rows[] = {
        {"a free name", 0, 1},
        {"the first names taken", 2, 3},
        {"every name taken", 3, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        const fs::path target = dir / "results.csv";
        write_bytes(target, kOld);
        // Collects the names that must be there at the end: the target, the taken ones, and the
        // kept one if there is one.
        std::vector<std::string> names{"results.csv"};
        for (int n = 1; n <= row.taken; ++n) {
            write_bytes(kept_name(target, n), "someone else's");
            names.push_back(kept_name(target, n).filename().string());
        }
        {
            // The writer ends with this block, before the names are looked at, so a temporary
            // still there afterwards was really left behind.
            auto opened = FileReplacement::open(target);
            ASSERT_TRUE(opened) << reason_of(opened);
            FileReplacement& file = *opened;
            EXPECT_FALSE(file.streaming());
            EXPECT_EQ(file.target(), target);
            ASSERT_EQ(failure_text(file.write(kNew)), std::nullopt);
            // The function is asked for names by number from 1, and the last argument limits how
            // many are tried.
            auto kept = file.keep_as_free_name([&](int n) { return kept_name(target, n); }, 3);
            if (row.kept_as) {
                ASSERT_TRUE(kept) << reason_of(kept);
                EXPECT_EQ(*kept, kept_name(target, *row.kept_as));
                EXPECT_EQ(bytes_of(kept_name(target, *row.kept_as)), kNew);
                names.push_back(kept_name(target, *row.kept_as).filename().string());
            } else {
                // Running out of names is a failure with a reason; a taken name is never written
                // over to make room.
                ASSERT_FALSE(kept);
                EXPECT_EQ(reason_of(kept), "no free name was found beside it");
            }
            // Kept or failed, nothing more can be put in place.
            EXPECT_FALSE(file.commit());
        }
        // Keeping puts the new bytes beside the target and, unlike a commit, leaves the target
        // with its earlier contents.
        EXPECT_EQ(bytes_of(target), kOld);
        for (int n = 1; n <= row.taken; ++n) {
            EXPECT_EQ(bytes_of(kept_name(target, n)), "someone else's");
        }
        // The kept name was added last, so the list is sorted to match the order of dir.names().
        std::sort(names.begin(), names.end());
        EXPECT_EQ(dir.names(), names) << "a temporary was left";
    }
}

#if !defined(_WIN32)
// Two runs stopped together keep their rows beside the same results file at
// the same moment: each gets a name of its own, however their steps
// interleave, where a look for a free name before taking it let one of them
// fail on the name the other had just taken.
TEST(FileReplacement, ProcessesKeepingBesideOneTargetAtOnceEachGetANameOfTheirOwn) {
    ScratchDirectory dir;
    const fs::path target = dir / "results.csv";
    write_bytes(target, kOld);
    // Also the number of names each child may try: at most 11 can be taken by the others, so one
    // is left for each.
    constexpr int kProcesses = 12;
    // On `ready` the children report to the parent, one byte each; `go` carries no bytes, and its
    // closing is the signal to start.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        // The stdio buffers are emptied so that the copy does not start with text of the parent's
        // still waiting in them.
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit on each path. Returning would run the rest of the test in it,
        // and the end of its copy of `dir`.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            auto opened = FileReplacement::open(target);
            if (!opened) _exit(2);
            FileReplacement& file = *opened;
            if (!file.write("rows of " + std::to_string(i))) _exit(3);
            // Ready, then all at once when the parent lets go.
            if (::write(ready[1], "r", 1) != 1) _exit(4);
            char none = 0;
            // Zero bytes comes only when no write end of `go` is open. That is why each child
            // closed its own copy above; one left open would hold this read for good.
            if (::read(go[0], &none, 1) != 0) _exit(5);
            auto kept =
                file.keep_as_free_name([&](int n) { return kept_name(target, n); }, kProcesses);
            _exit(kept ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(ready[1]);
    ::close(go[0]);
    // After twelve bytes each child has written its rows and has only the keeping left to do, so
    // the steps that may collide begin together.
    for (int i = 0; i < kProcesses; ++i) {
        char r = 0;
        ASSERT_EQ(::read(ready[0], &r, 1), 1) << "a child ended before it was ready";
    }
    ::close(go[1]);  // every child reads the end at once
    ::close(ready[0]);
    // All the children are waited for before the files are looked at, so no keeping is still under
    // way.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(bytes_of(target), kOld);
    std::vector<std::string> kept;
    // Twelve children that each take the first free name must fill the numbers 1 to 12 without a
    // gap. A gap would read as an empty string and fail the comparison.
    for (int n = 1; n <= kProcesses; ++n) kept.push_back(bytes_of(kept_name(target, n)));
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kProcesses; ++i) expected.push_back("rows of " + std::to_string(i));
    // Which child gets which number is chance, so both lists are sorted. As text, "rows of 10"
    // comes before "rows of 2", hence the sort of this one too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    // Twelve kept files and the target make 13 names.
    EXPECT_EQ(dir.names().size(), std::size_t(kProcesses + 1)) << "a temporary was left";
}

// The last step of a commit failed: the file could not take the target's
// place (here a directory now stands there). Every byte is still kept.
TEST(FileReplacement, AFileThatCouldNotTakeTheTargetsPlaceIsKeptWhole) {
    ScratchDirectory dir;
    const fs::path target = dir / "results.csv";
    write_bytes(target, kOld);
    auto opened = FileReplacement::open(target);
    ASSERT_TRUE(opened) << reason_of(opened);
    FileReplacement& file = *opened;
    ASSERT_EQ(failure_text(file.write(kNew)), std::nullopt);
    // Changed only after the open, which would have refused a directory at once. The commit is
    // then the step that meets it.
    fs::remove(target);
    fs::create_directory(target);
    // With something in it the directory cannot be removed the way an empty one could, so the
    // commit has no way to take the name.
    write_bytes(target / "inside", "x");
    // A commit that fails at this step must not throw the temporary away: the call below still
    // needs its bytes.
    EXPECT_FALSE(file.commit());
    auto kept = file.keep_as_free_name([&](int n) { return kept_name(target, n); }, 3);
    ASSERT_TRUE(kept) << reason_of(kept);
    EXPECT_EQ(bytes_of(*kept), kNew);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"results.csv", "results.csv.1.kept"}));
}
#endif

TEST(FileReplacement, ATemporaryBesideTheTargetUntilTheCommit) {
    ScratchDirectory dir;
    const fs::path target = dir / "file.txt";
    write_bytes(target, kOld);
    auto opened = FileReplacement::open(target);
    ASSERT_TRUE(opened) << reason_of(opened);
    // Moved out of the result, so the writer must work after a move, and what stays behind in
    // `opened` must not remove the temporary when it ends.
    FileReplacement file = *std::move(opened);
    ASSERT_EQ(failure_text(file.write("new ")), std::nullopt);
    ASSERT_EQ(failure_text(file.write("contents")), std::nullopt);
    // Until then the earlier file is there as it was, and one name more.
    EXPECT_EQ(bytes_of(target), kOld);
    // The temporary's name is not fixed by the test, only that there is exactly one beside the
    // target.
    EXPECT_EQ(dir.names().size(), 2u);
    ASSERT_EQ(failure_text(file.commit()), std::nullopt);
    // The two writes are joined in their order, and the target changes from the earlier contents
    // to the whole new ones in one step.
    EXPECT_EQ(bytes_of(target), "new contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"file.txt"});
    // The commit ended the writer's work: a late write is refused with a reason and adds nothing
    // to the file.
    EXPECT_EQ(failure_text(file.write("more")), "the file is already complete");
}

TEST(ReplaceFile, TheWholeContentsOrTheReason) {
    struct Row {
        const char* what;
        // Makes what stands at the target in `dir`; gives the target's name.
        std::function<fs::path(const fs::path& dir)> make;
        // Nothing where the whole contents must be at the target; otherwise the exact reason.
        std::optional<std::string> failure;
    };
    const std::vector<Row> rows {
        {"no file yet", [](const fs::path& d) { return d / "Last_input.txt"; }, std::nullopt},
            {"an ordinary file",
             [](const fs::path& d) {
                 write_bytes(d / "Last_input.txt", kOld);
                 return d / "Last_input.txt";
             },
             std::nullopt},
            {"a directory",
             [](const fs::path& d) {
                 fs::create_directory(d / "Last_input.txt");
                 return d / "Last_input.txt";
             },
             errno_text(EISDIR)},
            {"a missing directory",
             [](const fs::path& d) { return d / "missing" / "Last_input.txt"; },
             errno_text(ENOENT)},
#if defined(_WIN32)
            {"the null device", [](const fs::path&) { return fs::path("NUL"); }, kNotARegularFile},
#else
            {"the null device", [](const fs::path&) { return fs::path("/dev/null"); },
             kNotARegularFile},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory dir;
        const fs::path target = row.make(dir.path());
        EXPECT_EQ(failure_text(replace_file(target, kNew)), row.failure);
        if (!row.failure) {
            EXPECT_EQ(bytes_of(target), kNew);
        }
        // At most one, not exactly one: the rows for a missing directory and for the null device
        // leave the scratch directory empty.
        EXPECT_LE(dir.names().size(), 1u) << "a temporary was left";
    }
}

// A scratch file: whatever stood there gives way to a new file with the
// whole contents; the reason where the directory is missing.
TEST(ScratchFile, ANewFileWithTheContentsOrTheReason) {
    ScratchDirectory dir;
    const fs::path file = dir / "Last_input.txt";
    EXPECT_EQ(failure_text(write_scratch_file(file, kOld)), std::nullopt);
    EXPECT_EQ(bytes_of(file), kOld);
    // Longer contents over shorter ones, and below none at all over both: nothing of an earlier
    // write may remain.
    EXPECT_EQ(failure_text(write_scratch_file(file, kNew)), std::nullopt);
    EXPECT_EQ(bytes_of(file), kNew);
    EXPECT_EQ(failure_text(write_scratch_file(file, "")), std::nullopt);
    EXPECT_EQ(bytes_of(file), "");
    // bytes_of gives an empty string for a missing file as well, so this is what shows that the
    // empty file is really there.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Last_input.txt"});
    // The missing directory is not made on the way; the call fails instead.
    const auto failure = write_scratch_file(dir / "missing" / "Last_input.txt", kNew);
    ASSERT_FALSE(failure);
#if !defined(_WIN32)
    EXPECT_EQ(reason_of(failure), errno_text(ENOENT));
#endif
    // On Windows the wording is left open and only has to be there.
    EXPECT_FALSE(reason_of(failure).empty());
}

#if defined(_WIN32)

TEST(FileReplacement, DevicesAreStreamsOnWindowsToo) {
    struct Row {
        const char* name;
        Streams streams;
        std::optional<std::string> failure;
        bool streamed;
    };
    // The null device is given by its plain name and by its device path: both must be known as a
    // device, refused or streamed by the same choice.
    const Row rows[] = {
        {"NUL", Streams::refused, kNotARegularFile, false},
        {"NUL", Streams::allowed, std::nullopt, true},
        {"\\\\.\\NUL", Streams::allowed, std::nullopt, true},
        {"\\\\.\\NUL", Streams::refused, kNotARegularFile, false},
        {"CON", Streams::refused, kNotARegularFile, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts at false because a refused open does not set it.
        bool streamed = false;
        EXPECT_EQ(replace_through(row.name, row.streams, kNew, &streamed), row.failure);
        EXPECT_EQ(streamed, row.streamed);
    }
}

TEST(ReplaceFile, AReadOnlyFileIsRefusedAndStays) {
    ScratchDirectory dir;
    // A character outside ASCII is in the name, so the path must reach the system without being
    // changed on the way.
    const fs::path target = dir / L"Last_input\u20AC.txt";
    write_bytes(target, kOld);
    // On Windows taking away the write permission sets the file's read-only attribute.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(failure_text(replace_file(target, kNew)), errno_text(EACCES));
    // The refusal must come before anything of the earlier file is changed.
    EXPECT_EQ(bytes_of(target), kOld);
    // With the permission back the same call succeeds, which shows that the attribute alone was
    // the reason for the refusal.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(failure_text(replace_file(target, kNew)), std::nullopt);
    EXPECT_EQ(bytes_of(target), kNew);
}

#endif

}  // namespace
}  // namespace fsf::platform
