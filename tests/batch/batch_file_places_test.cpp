// Where the batch program finds PATH.DAT, both ways, through the real
// program: a copy in a directory that its user can write reads it beside
// itself only, whatever the user's configuration directory holds; an
// installed copy, whose directory its user cannot write, reads the user's.
// Root may write every directory, so the installed copy runs as another
// user where the tests run as root.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "batch_test_support.h"
#include "calculation_library.h"
#include "data_directories.h"
#include "other_user.h"

namespace fsf::batch {
namespace {

using namespace test;

// The line case whose sample border line the stand-in finds only through
// the PATH.DAT that names it.
fs::path line_case() {
    return fs::path(__FILE__).parent_path() / "cases" / "05_l1_border_line.txt";
}

TEST(BatchFilePlaces, TheUsersPathDatOnlyForAnInstalledCopy) {
    ScratchDir dir("file_places");
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path program = dir / "program";
    const fs::path config = dir / "config";
    fs::create_directories(program);
    fs::create_directories(config / "fieldstrength");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "out");
    fs::permissions(config, fs::perms(0755));
    fs::permissions(config / "fieldstrength", fs::perms(0755));
    fs::permissions(dir / "out", fs::perms(0777));
    fs::copy_file(BATCH_PROGRAM, program / "fieldstrength-batch");
    fs::copy_file(STAND_IN_LIBRARY, program / library_file_name());
    fs::copy_file(line_case(), dir / "case.txt");
    fs::permissions(dir / "case.txt", fs::perms(0644));
    const std::string users_path_dat =
        std::string("TOPO=/data/topo\r\nBORDER=") + BORDER_DATA_DIR + "\r\nMORPHO=/data/morpho\r\n";
    write_file(config / "fieldstrength" / "PATH.DAT", users_path_dat);
    fs::permissions(config / "fieldstrength" / "PATH.DAT", fs::perms(0644));

    // The program run with the user's configuration directory set; its
    // output and messages in files of out/.
    auto run = [&](const std::string& options) {
        const std::string command =
            "cd " + quoted(dir.path().string()) + " && XDG_CONFIG_HOME=" + quoted(config.string()) +
            " " + quoted((program / "fieldstrength-batch").string()) + " -j1 " + options +
            " case.txt >" + quoted((dir / "out" / "stdout").string()) + " 2>" +
            quoted((dir / "out" / "stderr").string());
        const int status =
            fsf::test::as_other_user([&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
        // The summary's running time differs from run to run; the rest may not.
        const std::string said =
            file_bytes(dir / "out" / "stdout") + file_bytes(dir / "out" / "stderr");
        return std::pair{status,
                         std::regex_replace(said, std::regex(" in [0-9.]+ s\n"), " in T s\n")};
    };
    const std::string message = std::string(kNoDirectoryFile);

    fs::permissions(program, fs::perms(0777));
    const auto [c_status, on_c] = run("--data-dir " + quoted((dir / "empty").string()));
    const auto [named_status, named] =
        run("--path-file " + quoted((config / "fieldstrength" / "PATH.DAT").string()));
    ASSERT_EQ(named_status, 0) << named;
    ASSERT_NE(on_c.find(message), std::string::npos) << on_c;
    ASSERT_EQ(named.find(message), std::string::npos) << named;

    // Writable: the message, and the rows of drive C.
    const auto [writable_status, writable] = run("");
    EXPECT_EQ(writable, on_c);
    EXPECT_EQ(writable_status, c_status);

    // Installed: the user's PATH.DAT, no message.
    fs::permissions(program, fs::perms(0555));
    const auto [installed_status, installed] = run("");
    fs::permissions(program, fs::perms(0755));
    EXPECT_EQ(installed_status, 0) << installed;
    EXPECT_EQ(installed, named);
}

}  // namespace
}  // namespace fsf::batch

#endif
