// Where the library may come from when there is none beside the program: only
// from fixed directories of the search path, never through an empty or
// relative element that names the current directory; and a pipe of the
// library's name is a failure, not a wait.
#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calculation_library.h"
#include "child_process.h"

extern char** environ;

namespace fsf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct ProbeEnd {
    int status = -1;
    std::string output;
};

// The probe started in `cwd` with LD_LIBRARY_PATH set to `search_path`, the
// rest of the environment as this process has it. The loader reads the
// search path when a program starts, so only a program started with it
// shows how the search goes.
ProbeEnd run_probe(const fs::path& cwd, const std::string& search_path,
                   const fs::path& program_dir) {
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
    const fs::path root = fresh_dir("fsf-library-search");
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
                                      " could not be loaded: it is neither beside the program "
                                      "nor in a fixed directory of the library search path");
        } else {
            EXPECT_EQ(end.status, 0) << end.output;
            EXPECT_EQ(end.output, row.loaded);
        }
    }
    fs::remove_all(root);
}

TEST(LibrarySearch, APipeOfTheLibrarysNameIsAFailureWithinASecond) {
    const fs::path root = fresh_dir("fsf-library-pipe");
    const fs::path program = root / "program";
    fs::create_directories(program);
    ASSERT_EQ(mkfifo((program / library_file_name()).c_str(), 0600), 0);
    const std::string expected = "The calculation library " + library_file_name() +
                                 " could not be loaded: it is not a "
                                 "regular file";
    const test::ChildEnd end = test::in_child(
        [&] {
            SharedLibrary library = SharedLibrary::beside_program(program);
            const auto failure = library.load();
            return failure && *failure == expected ? 0 : 1;
        },
        1s);
    EXPECT_TRUE(end.in_time) << "the load waited for a writer of the pipe";
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "the load did not fail with its message";
    fs::remove_all(root);
}

}  // namespace
}  // namespace fsf

#endif
