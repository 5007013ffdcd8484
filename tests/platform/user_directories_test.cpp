/*
 * Checks which data and configuration directories come out of given environment settings, with one
 * table for Windows and one for other systems, of which a build compiles just one. Each row's
 * settings go into the environment first, then both lookups run, and text_of turns their outcomes
 * into strings to compare with the row's.
 */
#include "user_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "environment.h"

namespace fsf::platform {
namespace {

namespace fs = std::filesystem;
using std::nullopt;
using Setting = std::optional<std::string>;

// Folds path and failure into one string, so a row can expect either; the "failure: " lead keeps a
// reason from passing for a path.
std::string text_of(const Outcome<fs::path>& place) {
    if (place) return place->string();
    return "failure: " + reason_of(place);
}

#if defined(_WIN32)

TEST(UserDirectories, TheFolderBelowLocalAppDataAndAppData) {
    struct Row {
        const char* what;
        // nullopt stands for a variable that is not set, which is not the same as one set to "".
        Setting local, roaming;
        std::string data, config;
    };
    const Row rows[] = {
        {"both set", "C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Roaming",
         "C:\\Users\\u\\AppData\\Local\\fieldstrength",
         "C:\\Users\\u\\AppData\\Roaming\\fieldstrength"},
        {"neither set", nullopt, nullopt, "failure: %LOCALAPPDATA% names no directory",
         "failure: %APPDATA% names no directory"},
        {"relative settings name no place", "AppData", "Roaming",
         "failure: %LOCALAPPDATA% names no directory", "failure: %APPDATA% names no directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every variable of the row is set, nullopt included, so the result does not hang on the
        // environment the tests were started in.
        test::EnvironmentGuard env;
        env.set("LOCALAPPDATA", row.local);
        env.set("APPDATA", row.roaming);
        EXPECT_EQ(text_of(user_data_directory()), row.data);
        EXPECT_EQ(text_of(user_config_directory()), row.config);
    }
}

#else

TEST(UserDirectories, TheFolderBelowTheBaseDirectoriesOrTheirDefaultsInHome) {
    struct Row {
        const char* what;
        Setting data_home, config_home, home;
        std::string data, config;
    };
    // HOME counts only where the XDG setting gives no absolute path: "" with HOME "/home/u" yields
    // "/home/u/.local/share/fieldstrength", while "/srv/u/data" wins over the same HOME.
    const Row rows[] = {
        {"both set", "/srv/u/data", "/srv/u/conf", "/home/u", "/srv/u/data/fieldstrength",
         "/srv/u/conf/fieldstrength"},
        {"neither set", nullopt, nullopt, "/home/u", "/home/u/.local/share/fieldstrength",
         "/home/u/.config/fieldstrength"},
        {"both empty", "", "", "/home/u", "/home/u/.local/share/fieldstrength",
         "/home/u/.config/fieldstrength"},
        // A relative setting would depend on the current directory: passed
        // over, as the base directory rules have it.
        {"relative settings", "data", "./conf", "/home/u", "/home/u/.local/share/fieldstrength",
         "/home/u/.config/fieldstrength"},
        {"a relative home names no place", nullopt, nullopt, "home/u",
         "failure: neither XDG_DATA_HOME nor HOME names a directory",
         "failure: neither XDG_CONFIG_HOME nor HOME names a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::EnvironmentGuard env;
        env.set("XDG_DATA_HOME", row.data_home);
        env.set("XDG_CONFIG_HOME", row.config_home);
        env.set("HOME", row.home);
        EXPECT_EQ(text_of(user_data_directory()), row.data);
        EXPECT_EQ(text_of(user_config_directory()), row.config);
    }
}

#endif

}  // namespace
}  // namespace fsf::platform
