// The calculation run under faults of the platform. Last_input.txt: a write
// that fails partway, a pipe or a link in the file's place; the old input
// must survive every failed write, and nothing may hold the run. The library:
// when there is none beside the program it comes only from fixed directories
// of the search path, never through an empty or relative element that names
// the current directory, and a pipe of its name is a failure, not a wait.
#if !defined(_WIN32)

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calculation_case.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "child_process.h"
#include "environment.h"
#include "failure_text.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "other_user.h"
#include "scratch_directory.h"

extern char** environ;

namespace fsf {
namespace {

using test::failure_text;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::ScratchDirectory;

int calls = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
extern "C" void ZIVIZ_O6_CALL counting_entry(ZIVIZ_O6_PARAMETERS) { ++calls; }
#pragma GCC diagnostic pop

// The run in a child, whose exit status tells what it did: 0 the expected
// failure text without a library call, 1 success, 2 another text, 3 a call.
int run_expecting(const fs::path& dir, const std::string& expected_failure) {
    CalculationCase c;
    c.CMODE = 5;
    EntryLibrary library(&counting_entry);
    CalculationResults results;
    calls = 0;
    const auto run = calculation_run(c, dir, library, results);
    if (run) return 1;
    if (reason_of(run) != expected_failure) {
        std::fprintf(stderr, "failure text: %s\n", reason_of(run).c_str());
        return 2;
    }
    return calls == 0 ? 0 : 3;
}

// A stored mode -3 input, as the run before wrote it.
std::string old_input() {
    CalculationCase c;
    c.CMODE = -3;
    c.D_YN = 1;
    c.B_DIST = -1;
    return last_input_contents(c, c.compose_intstr());
}

TEST(LastInputFaults, AWriteThatFailsPartwayKeepsTheOldFileByteForByte) {
    struct Row {
        const char* what;
        bool limit_stops_the_program;  // SIGXFSZ left at its default
    };
    const Row rows[] = {
        {"the write fails with the size limit", false},
        {"the size limit ends the program", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScratchDirectory scratch("partial-write");
        const fs::path dir = scratch.path();
        const fs::path file = dir / kLastInputFileName;
        {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(old_input().data(), 1, old_input().size(), f);
            std::fclose(f);
        }
        const std::string expected =
            "The file " + file.string() + " could not be written: " + std::strerror(EFBIG);
        const test::ChildEnd end = test::in_child(
            [&] {
                std::signal(SIGXFSZ, row.limit_stops_the_program ? SIG_DFL : SIG_IGN);
                const rlimit limit{100, 100};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
                return run_expecting(dir, expected);
            },
            test::kPatience);
        ASSERT_TRUE(end.in_time);
        if (row.limit_stops_the_program) {
            EXPECT_FALSE(end.exited);
            EXPECT_EQ(end.status, SIGXFSZ);
        } else {
            EXPECT_TRUE(end.exited);
            EXPECT_EQ(end.status, 0)
                << "1: reported as success, 2: another text, 3: library called";
            // The temporary file is gone; only the old file is left.
            EXPECT_EQ(ScratchDirectory::names_in(dir),
                      std::vector<std::string>{kLastInputFileName});
        }
        EXPECT_EQ(test::file_bytes(file), old_input());
    }
}

// With no reader the open of a pipe for writing would wait for good.
TEST(LastInputFaults, APipeInTheFilesPlaceIsAFailureThatWaitsForNoReader) {
    struct Row {
        const char* what;
        bool through_link;
    };
    const Row rows[] = {{"a pipe", false}, {"a link to a pipe", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScratchDirectory scratch("pipe-write");
        const fs::path dir = scratch.path();
        const fs::path file = dir / kLastInputFileName;
        const fs::path pipe = row.through_link ? dir / "pipe" : file;
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        if (row.through_link) fs::create_symlink("pipe", file);
        const std::string expected =
            "The file " + file.string() + " could not be written: it is not a regular file";
        const test::ChildEnd end =
            test::in_child([&] { return run_expecting(dir, expected); }, test::kPatience);
        EXPECT_TRUE(end.in_time) << "the run waited for a reader of the pipe";
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0) << "1: reported as success, 2: another text, 3: library called";
        EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
    }
}

TEST(LastInputFaults, ALinkIsWrittenThroughAndTheReplacedFileKeepsItsPermissions) {
    const ScratchDirectory scratch("link-write");
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "kept.txt";
    {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    fs::permissions(target, fs::perms(0640));
    const fs::path file = dir / kLastInputFileName;
    fs::create_symlink(fs::path("elsewhere") / "kept.txt", file);

    ASSERT_EQ(failure_text(write_last_input(file, old_input())), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file)) << "the link was replaced instead of its target";
    EXPECT_EQ(test::file_bytes(target), old_input());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(ScratchDirectory::names_in(dir / "elsewhere"), std::vector<std::string>{"kept.txt"});

    // A link whose target is not there yet creates it, as an open would.
    fs::remove(target);
    ASSERT_EQ(failure_text(write_last_input(file, "new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(test::file_bytes(target), "new");
}

struct ProbeEnd {
    int status = -1;
    std::string output;
};

// The probe started in `cwd` with LD_LIBRARY_PATH set to `search_path`, the
// rest of the environment as this process has it. The loader reads the
// search path when a program starts, so only a program started with it
// shows how the search goes.
ProbeEnd run_probe(const fs::path& cwd, const std::string& search_path, const fs::path& program_dir,
                   bool as_other_user = false) {
    std::vector<std::string> env{"LD_LIBRARY_PATH=" + search_path};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string probe = LIBRARY_SEARCH_PROBE;
    std::string dir = program_dir.string();
    std::array<char*, 3> argv{probe.data(), dir.data(), nullptr};

    int out[2];
    if (pipe(out) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0) _exit(120);
        // Root may write every directory: no copy of root's is installed.
        if (as_other_user && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(test::kNobody) != 0 ||
             setuid(test::kNobody) != 0)) {
            _exit(122);
        }
        execve(probe.c_str(), argv.data(), envp.data());
        _exit(121);
    }
    close(out[1]);
    ProbeEnd end;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) end.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    while (!end.output.empty() && end.output.back() == '\n') end.output.pop_back();
    return end;
}

TEST(LibrarySearch, NeverThroughAnEmptyOrRelativeElementOfTheSearchPath) {
    const ScratchDirectory scratch("library-search");
    const fs::path root = scratch.path();
    const fs::path cwd = root / "documents";
    const fs::path fixed = root / "opt-lib";
    const fs::path program = root / "program";  // no library beside it
    for (const fs::path& d : {cwd, cwd / "relative", fixed, program}) fs::create_directories(d);
    const std::string name = library_file_name();
    fs::copy_file(STAND_IN_LIBRARY, cwd / name);
    fs::copy_file(STAND_IN_LIBRARY, cwd / "relative" / name);

    struct Row {
        const char* what;
        std::string search_path;
        bool fixed_copy;
        std::string loaded;  // empty: nothing is loaded
    };
    const std::vector<Row> rows{
        {"an empty element first", ":/opt/lib", false, ""},
        {"an empty element last", "/opt/lib:", false, ""},
        {"a relative element", "relative", false, ""},
        {"a dot", ".", false, ""},
        {"an empty element before a fixed directory with the library", ":" + fixed.string(), true,
         (fixed / name).string()},
        {"a fixed directory alone", fixed.string(), true, (fixed / name).string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": LD_LIBRARY_PATH=" + row.search_path);
        fs::remove(fixed / name);
        if (row.fixed_copy) fs::copy_file(STAND_IN_LIBRARY, fixed / name);
        const ProbeEnd end = run_probe(cwd, row.search_path, program);
        if (row.loaded.empty()) {
            EXPECT_EQ(end.status, 1) << end.output;
            EXPECT_EQ(end.output, "The calculation library " + name +
                                      " could not be loaded: it is neither beside the program, "
                                      "nor in a fixed directory of the library search path");
        } else {
            EXPECT_EQ(end.status, 0) << end.output;
            EXPECT_EQ(end.output, row.loaded);
        }
    }
}

// The user's data directory serves an installed copy only, after the copy
// beside the program and the search path, before the stand-in in its folder.
TEST(LibrarySearch, AUsersOwnLibraryServesAnInstalledCopyAlone) {
    const ScratchDirectory scratch("library-users");
    const fs::path root = scratch.path();
    fs::permissions(root, fs::perms(0755));
    const fs::path cwd = root / "documents";
    const fs::path empty_fixed = root / "opt-lib";  // the search path finds nothing
    const fs::path program = root / "program";
    const fs::path users = root / "home/data";
    for (const fs::path& d : {cwd / "data/fieldstrength", empty_fixed, program / kStandInFolder,
                              users / "fieldstrength", root / "home"}) {
        fs::create_directories(d);
        fs::permissions(d, fs::perms(0755));
    }
    const std::string name = library_file_name();
    // One copy in the current directory's own data folder, reached by a
    // relative setting only.
    fs::copy_file(STAND_IN_LIBRARY, cwd / "data/fieldstrength" / name);

    enum Copy { beside = 1, users_copy = 2, stand_in = 4 };
    struct Row {
        const char* what;
        bool installed;
        std::string data_home;
        int copies;
        fs::path loaded;  // empty: nothing is loaded
    };
    const fs::path users_file = users / "fieldstrength" / name;
    const fs::path stand_in_file = program / kStandInFolder / name;
    const std::vector<Row> rows{
        {"installed: beside the program and the user's", true, users.string(), beside | users_copy,
         program / name},
        {"installed: the user's before the stand-in", true, users.string(), users_copy | stand_in,
         users_file},
        {"installed: the stand-in last", true, users.string(), stand_in, stand_in_file},
        {"installed: a relative data directory is never the current one", true, "data", 0, {}},
        {"installed: none anywhere", true, users.string(), 0, {}},
        {"a writable copy passes the user's over for its stand-in", false, users.string(),
         users_copy | stand_in, stand_in_file},
        {"a writable copy never loads the user's", false, users.string(), users_copy, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::permissions(program, fs::perms(0755));
        for (const fs::path& f : {program / name, users_file, stand_in_file}) fs::remove(f);
        if (row.copies & beside) fs::copy_file(STAND_IN_LIBRARY, program / name);
        if (row.copies & users_copy) fs::copy_file(STAND_IN_LIBRARY, users_file);
        if (row.copies & stand_in) fs::copy_file(STAND_IN_LIBRARY, stand_in_file);
        fs::permissions(program, row.installed ? fs::perms(0555) : fs::perms(0777));
        test::EnvironmentGuard env;
        env.set("XDG_DATA_HOME", row.data_home);
        env.set("HOME", (root / "home").string());
        const ProbeEnd end = run_probe(cwd, empty_fixed.string(), program, true);
        if (row.loaded.empty()) {
            EXPECT_EQ(end.status, 1) << end.output;
            EXPECT_EQ(end.output.find(cwd.string()), std::string::npos) << end.output;
        } else {
            EXPECT_EQ(end.status, 0) << end.output;
            EXPECT_EQ(end.output, row.loaded.string());
        }
    }
    fs::permissions(program, fs::perms(0755));
}

// Unloaded and loaded again, the library comes from the file it was found
// in the first time, not from a search made afresh: every case of a worker
// meets the same build.
TEST(LibrarySearch, ALibraryLoadedAgainComesFromTheFileFoundFirst) {
    const ScratchDirectory scratch("library-again");
    const fs::path root = scratch.path();
    const fs::path program = root / "program";
    fs::create_directories(program / kStandInFolder);
    const std::string name = library_file_name();
    fs::copy_file(STAND_IN_LIBRARY, program / kStandInFolder / name);
    SharedLibrary library = SharedLibrary::beside_program(program);
    ASSERT_EQ(failure_text(library.load()), std::nullopt);
    EXPECT_EQ(library.loaded_file(), program / kStandInFolder / name);
    EXPECT_TRUE(library.loaded_stand_in());
    EXPECT_EQ(library.loaded_name(),
              "the stand-in (" + (program / kStandInFolder / name).string() + ")");
    library.unload_completely();
    // A copy beside the program now would come first in a new search.
    fs::copy_file(STAND_IN_LIBRARY, program / name);
    ASSERT_EQ(failure_text(library.load()), std::nullopt);
    EXPECT_EQ(library.loaded_file(), program / kStandInFolder / name);
    EXPECT_NE(library.entry(), nullptr);
    SharedLibrary again = SharedLibrary::beside_program(program);
    EXPECT_EQ(failure_text(again.load()), std::nullopt);
    EXPECT_EQ(again.loaded_name(), (program / name).string());
}

// With no writer the open of a pipe for reading would wait for good.
TEST(LibrarySearch, APipeOfTheLibrarysNameIsAFailureThatWaitsForNoWriter) {
    const ScratchDirectory scratch("library-pipe");
    const fs::path root = scratch.path();
    const fs::path program = root / "program";
    fs::create_directories(program);
    ASSERT_EQ(mkfifo((program / library_file_name()).c_str(), 0600), 0);
    const std::string expected = "The calculation library " + library_file_name() +
                                 " could not be loaded: it is not a "
                                 "regular file";
    const test::ChildEnd end = test::in_child(
        [&] {
            SharedLibrary library = SharedLibrary::beside_program(program);
            const auto loaded = library.load();
            return !loaded && reason_of(loaded) == expected ? 0 : 1;
        },
        test::kPatience);
    EXPECT_TRUE(end.in_time) << "the load waited for a writer of the pipe";
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "the load did not fail with its message";
}

}  // namespace
}  // namespace fsf

#endif
