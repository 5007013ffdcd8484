// The one rule for where the program's files are, both ways. A copy whose
// directory the user can write keeps everything there and looks nowhere
// else. A program installed where its user may not write: Last_input.txt
// goes to the user's data directory and is recalled from there, else from
// beside the program; PATH.DAT and DRIVE.DAT come from the user's
// configuration directory when none is beside the program. Root passes
// every permission check, so where the tests run as root the steps happen
// in a child that has given root up.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "calculation_library.h"
#include "calculation_run.h"
#include "data_directories.h"
#include "environment.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "other_user.h"
#include "startup.h"
#include "startup_test_support.h"
#include "user_directories.h"

namespace fsf {
namespace {

namespace fs = std::filesystem;

using test::as_other_user;
using test::kNobody;

// Counts the calls of the library entry. The steps may run in a child, whose count does not come
// back to this process, so it is set to zero and checked inside the steps.
int calls = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Takes the place of the calculation library's entry: it leaves its parameters alone and only
// counts, so a run can be judged by the files it keeps and by whether the library was called.
extern "C" void ZIVIZ_O6_CALL installed_counting_entry(ZIVIZ_O6_PARAMETERS) { ++calls; }
#pragma GCC diagnostic pop

// Differs from what the runs below store, so finding exactly these bytes afterwards proves that
// the earlier file was left alone.
const std::string kEarlier = "0,0,0,0.1\r\n\"earlier input\"\r\n";

// A program directory and a user's data directory, the second made writable
// for whoever runs the step.
struct Places {
    // The steps may run as another user, who has to pass through data_home (0755) and make new
    // entries in data (0777). XDG_DATA_HOME is set here, before the steps begin, so a child
    // inherits it.
    Places() {
        fs::create_directory(data_home.path() / "data");
        fs::permissions(data_home.path(), fs::perms(0755));
        fs::permissions(data_home.path() / "data", fs::perms(0777));
        env.set("XDG_DATA_HOME", (data_home.path() / "data").string());
    }
    // The body runs before the members are destroyed, so the owner can write in the program
    // directory again, whatever a row made of it, when its own destructor runs. The error code
    // keeps a failure from throwing out of a destructor.
    ~Places() {
        std::error_code ignored;
        fs::permissions(program.path(), fs::perms(0700), ignored);
    }
    // The constructor makes only "data". The folder fieldstrength is left to the run, or to a test
    // that puts a file there itself.
    fs::path users_file() const { return data_home.path() / "data/fieldstrength/Last_input.txt"; }
    fs::path programs_file() const { return program / kLastInputFileName; }

    // Members are destroyed in reverse order, so the guard of the environment goes before the two
    // directories.
    test::ProgramDirectory program;
    test::ProgramDirectory data_home;
    test::EnvironmentGuard env;
};

// The Last_input.txt beside the program before the run: not there, open to everyone (0666), or
// read-only for everyone (0444).
enum class OldFile { none, writable, read_only };
// Where the run has to keep its input. With refused it has to fail and keep it nowhere.
enum class Place { program, user, refused };

// Each row makes one run and then one recall with the same program directory. The steps give back
// a number instead of using test macros, because a failure noted in a child would not reach this
// process; the number says which check failed.
TEST(InstalledProgram, TheRunKeepsLastInputWhereItCanAndTheRecallReadsItThere) {
    struct Row {
        const char* what;
        // 0777 lets the other user make new files beside the program, 0555 does not. This is
        // separate from the permissions of a file already there, and the rows cross the two.
        fs::perms dir_perms;
        OldFile old;
        Place place;
    };
    const Row rows[] = {
        {"a writable program directory", fs::perms(0777), OldFile::none, Place::program},
        {"a writable program directory with its earlier file", fs::perms(0777), OldFile::writable,
         Place::program},
        // The file is refused as before: the directory could replace it.
        {"a writable program directory with a read-only file", fs::perms(0777), OldFile::read_only,
         Place::refused},
        // An installed copy whatever stands in it: the user's own place.
        {"no new file, but the earlier file may be written", fs::perms(0555), OldFile::writable,
         Place::user},
        {"no new file and none there", fs::perms(0555), OldFile::none, Place::user},
        {"no new file and a read-only file there", fs::perms(0555), OldFile::read_only,
         Place::user},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Places places;
        if (row.old != OldFile::none) {
            places.program.write(kLastInputFileName, kEarlier);
            // The file belongs to whoever runs the tests, so the permissions for others decide
            // what the steps may do with it.
            fs::permissions(places.programs_file(),
                            row.old == OldFile::writable ? fs::perms(0666) : fs::perms(0444));
        }
        // Comes after the earlier file is written, since 0555 would keep an ordinary owner from
        // making it.
        fs::permissions(places.program.path(), row.dir_perms);

        CalculationCase stored;
        stored.CMODE = -3;
        stored.B_DIST = 7;
        // Composed before the run, so the file can be compared byte for byte with what the case
        // held at that time.
        const std::string expected = last_input_contents(stored, stored.compose_intstr());
        const int status = as_other_user([&] {
            EntryLibrary library(&installed_counting_entry);
            CalculationResults results;
            // Where the steps run in this process, the count of the row before is still there.
            calls = 0;
            const auto run = calculation_run(stored, places.program.path(), library, results);
            // A refused file has to stop the run before the library is called, and the reason has
            // to name the file beside the program. A run that calculated first and wrote
            // afterwards would return 3.
            if (row.place == Place::refused) {
                if (run) return 1;
                if (reason_of(run).find(places.programs_file().string()) == std::string::npos) {
                    return 2;
                }
                return calls == 0 ? 0 : 3;
            }
            if (!run) {
                std::fprintf(stderr, "%s\n", reason_of(run).c_str());
                return 4;
            }
            if (calls != 1) return 3;
            // The recall, at the next start, finds what the run kept.
            CalculationCase c;
            RecordingMessages messages;
            test::TestForms forms{c, messages};
            // The recall is given only the program directory, not the place the run chose, so both
            // have to come to the same place on their own.
            if (!recall_previous_input(c, places.program.path(), forms, messages)) {
                for (const auto& m : messages.texts) std::fprintf(stderr, "%s\n", m.c_str());
                return 5;
            }
            return c.CMODE == -3 && c.B_DIST == 7 ? 0 : 6;
        });
        EXPECT_EQ(status, 0) << "1: reported as success, 2: file not named, 3: library called "
                                "wrongly, 4: reported as a failure, 5: not recalled, 6: other "
                                "values recalled";
        fs::permissions(places.program.path(), fs::perms(0700));
        switch (row.place) {
            case Place::program:
                EXPECT_EQ(test::file_bytes(places.programs_file()), expected);
                // The input is kept in one place only; a second copy in the user's directory fails
                // the row.
                EXPECT_FALSE(fs::exists(places.users_file()));
                break;
            case Place::user:
                EXPECT_EQ(test::file_bytes(places.users_file()), expected);
                if (row.old == OldFile::none) {
                    EXPECT_FALSE(fs::exists(places.programs_file()));
                } else {
                    // Holds for the writable earlier file too: with the directory at 0555 the run
                    // may write that file and still has to leave it as it was.
                    EXPECT_EQ(test::file_bytes(places.programs_file()), kEarlier);
                }
                break;
            case Place::refused:
                EXPECT_EQ(test::file_bytes(places.programs_file()), kEarlier);
                // A read-only file in a writable directory is a failure, not a reason to turn to
                // the user's directory.
                EXPECT_FALSE(fs::exists(places.users_file()));
                break;
        }
    }
}

TEST(InstalledProgram, TheMessagesNameTheFileInTheUsersDataDirectory) {
    struct Row {
        const char* what;
        // Also chooses the step: true tests the recall with no file in either place, false tests
        // the run with both places closed.
        bool users_data_writable;
    };
    const Row rows[] = {{"the recall finds no file", true},
                        {"the run may write neither place", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Places places;
        fs::permissions(places.program.path(), fs::perms(0555));
        // With data at 0555 the folder fieldstrength cannot be made, so the run has nowhere left
        // to write.
        if (!row.users_data_writable) fs::permissions(places.data_home / "data", fs::perms(0555));
        const std::string name = places.users_file().string();
        const int status = as_other_user([&] {
            if (row.users_data_writable) {
                CalculationCase c;
                RecordingMessages messages;
                test::TestForms forms{c, messages};
                if (recall_previous_input(c, places.program.path(), forms, messages)) return 1;
                const std::vector<std::string> expected{"No previous input was found: the file " +
                                                        name +
                                                        " is missing. Nothing has been changed."};
                // The whole list is compared, so one message has to cover both places, and it
                // names the user's file rather than the one beside the program.
                if (messages.texts == expected) return 0;
                for (const auto& m : messages.texts) std::fprintf(stderr, "%s\n", m.c_str());
                return 2;
            }
            CalculationCase c;
            EntryLibrary library(&installed_counting_entry);
            CalculationResults results;
            calls = 0;
            const auto run = calculation_run(c, places.program.path(), library, results);
            if (run) return 1;
            // Searching backwards from position 0 can match only at the start, so this compares
            // the beginning of the reason. What follows the colon is left open.
            if (reason_of(run).rfind("The file " + name + " could not be written: ", 0) != 0) {
                std::fprintf(stderr, "%s\n", reason_of(run).c_str());
                return 2;
            }
            // Here too the failed writing has to come before any call of the library.
            return calls == 0 ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << "1: no failure, 2: another message, 3: library called";
    }
}

// What the recall reads where the program's directory takes no new file:
// the user's own where there is one, else the one beside the program (left
// by whoever installed it), and where neither is, the user's is named.
TEST(InstalledProgram, TheRecallReadsTheUsersFileElseTheOneBesideTheProgram) {
    struct Row {
        const char* what;
        bool beside, users;
        // The mode also tells which file was read: -3 stands only in the one beside the program, 5
        // only in the user's.
        int recalled_mode;  // 0: nothing recalled
    };
    const Row rows[] = {
        {"beside the program alone", true, false, -3},
        {"the user's alone", false, true, 5},
        {"both: the user's", true, true, 5},
        {"neither", false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Places places;
        CalculationCase beside_case, users_case;
        beside_case.CMODE = -3;
        users_case.CMODE = 5;
        if (row.beside) {
            places.program.write(kLastInputFileName,
                                 last_input_contents(beside_case, beside_case.compose_intstr()));
        }
        if (row.users) {
            // Places makes no folder fieldstrength, and no run comes before the recall here to
            // make it.
            fs::create_directories(places.users_file().parent_path());
            places.data_home.write("data/fieldstrength/Last_input.txt",
                                   last_input_contents(users_case, users_case.compose_intstr()));
        }
        // Last of the preparations: this turns the directory into that of an installed copy, after
        // which an ordinary owner could not add the file either.
        fs::permissions(places.program.path(), fs::perms(0555));
        const std::string missing = "No previous input was found: the file " +
                                    places.users_file().string() +
                                    " is missing. Nothing has been changed.";
        const int status = as_other_user([&] {
            CalculationCase c;
            RecordingMessages messages;
            test::TestForms forms{c, messages};
            const bool recalled = recall_previous_input(c, places.program.path(), forms, messages);
            for (const auto& m : messages.texts) std::fprintf(stderr, "%s\n", m.c_str());
            if (row.recalled_mode == 0) {
                // With neither file there, exactly one message is expected, and it names the
                // user's file.
                return !recalled && messages.texts == std::vector<std::string>{missing} ? 0 : 1;
            }
            if (!recalled) return 2;
            return c.CMODE == row.recalled_mode ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << "1: not the message of the user's missing file, 2: not recalled, "
                                "3: recalled from the other file";
    }
}

// PATH.DAT and DRIVE.DAT, both ways: a copy whose directory the user can
// write reads them beside the program alone, whatever the user's
// configuration directory holds; an installed copy reads them beside the
// program, else in the user's configuration directory, else, when it will
// load the stand-in, in the stand-in's folder.
TEST(InstalledProgram, DataDirectoriesOnlyBesideAWritableCopyAndTheUsersForAnInstalledOne) {
    // A row lists the files put in the three places, the kind of copy and the library it will
    // load, then the BORDER path and whether the message about no file has to appear.
    struct Row {
        const char* what;
        bool installed;
        std::string beside_path, beside_drive, users_path, users_drive;  // empty: no such file
        bool stand_in_path, loads_stand_in;
        std::string border;
        bool no_file_message;
    };
    const std::string path_dat = "TOPO=F:\\T\r\nBORDER=F:\\B\r\nMORPHO=F:\\M\r\n";
    const std::string users_path_dat = "TOPO=G:\\T\r\nBORDER=G:\\B\r\nMORPHO=G:\\M\r\n";
    // For an installed copy the directory counts before the name of the file: DRIVE.DAT beside the
    // program (E) wins over the user's PATH.DAT (G). Within one directory PATH.DAT comes first, so
    // the user's G wins over the user's H.
    const Row rows[] = {
        {"writable: the user's PATH.DAT is not read", false, "", "", users_path_dat, "", false,
         false, "C:\\BORDER", true},
        {"writable: the user's DRIVE.DAT is not read", false, "", "", "", "H\r\n", false, false,
         "C:\\BORDER", true},
        {"writable: the stand-in's PATH.DAT is not read", false, "", "", "", "", true, true,
         "C:\\BORDER", true},
        {"writable: its own PATH.DAT", false, path_dat, "", users_path_dat, "", false, false,
         "F:\\B", false},
        {"installed: PATH.DAT in both", true, path_dat, "", users_path_dat, "", false, false,
         "F:\\B", false},
        {"installed: DRIVE.DAT beside, PATH.DAT the user's", true, "", "E\r\n", users_path_dat, "",
         false, false, "E:\\BORDER", false},
        {"installed: the user's PATH.DAT alone", true, "", "", users_path_dat, "", false, false,
         "G:\\B", false},
        {"installed: the user's DRIVE.DAT alone", true, "", "", "", "H\r\n", false, false,
         "H:\\BORDER", false},
        {"installed: the user's PATH.DAT before the user's DRIVE.DAT", true, "", "", users_path_dat,
         "H\r\n", false, false, "G:\\B", false},
        {"installed: the user's before the stand-in's", true, "", "", users_path_dat, "", true,
         true, "G:\\B", false},
        {"installed: the stand-in's for the stand-in", true, "", "", "", "", true, true,
         "S:\\BORDER", false},
        {"installed: a library of the user's has none", true, "", "", "", "", true, false,
         "C:\\BORDER", true},
        {"installed: none anywhere", true, "", "", "", "", false, true, "C:\\BORDER", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ProgramDirectory program;
        test::ProgramDirectory config_home;
        test::EnvironmentGuard env;
        env.set("XDG_CONFIG_HOME", config_home.path().string());
        // The other user has to be able to enter this directory and find the files in it.
        fs::permissions(config_home.path(), fs::perms(0755));
        fs::create_directory(config_home / "fieldstrength");
        // Made in every row, so the folder without a PATH.DAT is covered too and must not count as
        // a source.
        fs::create_directory(program / kStandInFolder);
        if (!row.beside_path.empty()) program.write(kPathFileName, row.beside_path);
        if (!row.beside_drive.empty()) program.write(kDriveFileName, row.beside_drive);
        if (!row.users_path.empty()) config_home.write("fieldstrength/PATH.DAT", row.users_path);
        if (!row.users_drive.empty()) {
            config_home.write("fieldstrength/DRIVE.DAT", row.users_drive);
        }
        if (row.stand_in_path) {
            program.write(std::string(kStandInFolder) + "/PATH.DAT",
                          "TOPO=S:\\TOPO\r\nBORDER=S:\\BORDER\r\nMORPHO=S:\\MORPHO\r\n");
        }
        // Comes after all files are written, because 0555 would stop an ordinary owner from adding
        // them. These permissions are what makes the copy an installed one or not.
        fs::permissions(program.path(), row.installed ? fs::perms(0555) : fs::perms(0777));
        const std::string expected_border = test::path63(row.border);
        const int status = as_other_user([&] {
            CalculationCase c;
            RecordingMessages messages;
            // Asked inside the steps because the answer depends on who asks: for root a directory
            // at 0555 is still writable.
            const platform::FilePlaces places = platform::file_places(program.path());
            // Checked first, since a copy taken for the wrong kind would search other directories
            // and make the later results hard to read.
            if (places.installed != row.installed) return 1;
            // The directories to search are worked out from the kind of copy and the library to be
            // loaded; the step then reads the real files in them.
            data_directory_step(c, configuration_directories(places, row.loads_stand_in), messages,
                                file_system_files());
            if (c.get(Field::BORDER_PATH) != expected_border) {
                std::fprintf(stderr, "BORDER_PATH: %s\n", c.get(Field::BORDER_PATH).c_str());
                return 2;
            }
            const std::vector<std::string> expected =
                row.no_file_message ? std::vector<std::string>{std::string(kNoDirectoryFile)}
                                    : std::vector<std::string>{};
            return messages.texts == expected ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << "1: the copy taken for the other kind, 2: another BORDER_PATH, "
                                "3: other messages";
        // No destructor of Places does this here, so the owner's access is given back by hand
        // before the directory object is destroyed.
        fs::permissions(program.path(), fs::perms(0700));
    }
}

}  // namespace
}  // namespace fsf

#endif
