// Files that the program may not write or read. Root passes every permission
// check, so where the tests run as root the part that meets the permissions
// runs in a child process that has given root up.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "calculation_library.h"
#include "calculation_run.h"
#include "data_directories.h"
#include "environment.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "other_user.h"
#include "startup_test_support.h"

namespace fsf {
namespace {

namespace fs = std::filesystem;

using test::as_other_user;
using test::kNobody;

int calls = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
extern "C" void ZIVIZ_O6_CALL counting_entry(ZIVIZ_O6_PARAMETERS) { ++calls; }
#pragma GCC diagnostic pop

TEST(PermissionFaults, AnInputFileThatCannotBeWrittenStopsTheRunAndKeepsTheOldOne) {
    struct Row {
        const char* what;
        bool old_file;
        fs::perms file_perms;
        fs::perms dir_perms;
    };
    const Row rows[] = {
        {"Last_input.txt read-only", true, fs::perms(0444), fs::perms(0777)},
        {"directory not writable", false, fs::perms(0444), fs::perms(0555)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        const fs::path file = dir / kLastInputFileName;
        const std::string old = "0,0,0,0.1\r\n\"earlier input\"\r\n";
        if (row.old_file) {
            dir.write(kLastInputFileName, old);
            fs::permissions(file, row.file_perms);
        }
        fs::permissions(dir.path(), row.dir_perms);
        // Where the program's directory takes no Last_input.txt, the user's
        // data directory would: here it is refused as well.
        test::EnvironmentGuard env;
        env.set("XDG_DATA_HOME", (dir / "refused").string());

        const int status = as_other_user([&] {
            CalculationCase c;
            EntryLibrary library(&counting_entry);
            CalculationResults results;
            calls = 0;
            const auto run = calculation_run(c, dir.path(), library, results);
            if (run) return 1;
            if (reason_of(run).find("Last_input.txt") == std::string::npos) return 2;
            if (calls != 0) return 3;
            return 0;
        });
        EXPECT_EQ(status, 0) << "1: reported as success, 2: file not named, 3: library called";
        fs::permissions(dir.path(), fs::perms(0700));
        EXPECT_EQ(fs::exists(file), row.old_file);
        if (row.old_file) {
            EXPECT_EQ(test::file_bytes(file), old);
        }
    }
}

TEST(PermissionFaults, AWritableInputFileWhereNoNewFileMayBeMadeIsWrittenInPlace) {
    // The user may write Last_input.txt but not put one in its place: the
    // run goes on as it did when the file was written directly. (A
    // directory that takes no new file at all is an installed copy's, whose
    // user keeps the file in the user's own data directory.)
    struct Row {
        const char* what;
        fs::perms dir_perms;
        bool users_own;  // else root's file in root's directory
    };
    const Row rows[] = {
        {"a sticky directory holding another user's writable file", fs::perms(01777), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.users_own && geteuid() != 0) {
            GTEST_SKIP() << "another user's file needs root to be made";
        }
        test::ProgramDirectory dir;
        const fs::path file = dir / kLastInputFileName;
        dir.write(kLastInputFileName, "0,0,0,0.1\r\n\"earlier input\"\r\n");
        fs::permissions(file, fs::perms(0666));
        if (row.users_own && geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
        }
        fs::permissions(dir.path(), row.dir_perms);

        CalculationCase c;
        c.CMODE = -3;
        const std::string expected = last_input_contents(c, c.compose_intstr());
        const int status = as_other_user([&] {
            EntryLibrary library(&counting_entry);
            CalculationResults results;
            calls = 0;
            const auto run = calculation_run(c, dir.path(), library, results);
            if (!run) {
                std::fprintf(stderr, "%s\n", reason_of(run).c_str());
                return 1;
            }
            return calls == 1 ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "1: reported as a failure, 2: library not called";
        fs::permissions(dir.path(), fs::perms(0700));
        EXPECT_EQ(test::file_bytes(file), expected);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{kLastInputFileName}) << "a temporary was left";
    }
}

TEST(PermissionFaults, AnUnreadablePathDatIsPassedOverAsIfMissing) {
    struct Row {
        const char* what;
        bool drive_dat;
        std::string border;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"then DRIVE.DAT", true, "E:\\BORDER", {}},
        {"no DRIVE.DAT either", false, "C:\\BORDER", {std::string(kNoDirectoryFile)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory dir;
        dir.write("PATH.DAT", "TOPO=F:\\T\r\nBORDER=F:\\B\r\nMORPHO=F:\\M\r\n");
        fs::permissions(dir / "PATH.DAT", fs::perms::none);
        if (row.drive_dat) dir.write("DRIVE.DAT", "E\r\n");
        fs::permissions(dir.path(), fs::perms(0755));

        const int status = as_other_user([&] {
            CalculationCase c;
            RecordingMessages messages;
            data_directory_step(c, dir.path(), messages);
            const std::string border = c.get(Field::BORDER_PATH);
            if (border.rfind(row.border, 0) != 0) return 1;
            if (messages.texts != row.messages) return 2;
            return 0;
        });
        EXPECT_EQ(status, 0) << "1: wrong BORDER path, 2: wrong messages";
    }
}

}  // namespace
}  // namespace fsf

#endif
