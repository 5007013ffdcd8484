/*
 * Works out where a user's data and configuration belong, and tests whether a file or directory
 * there or elsewhere can be written. The two directory lookups only build a path from the
 * environment or the password database; they neither create it nor check that it exists. The write
 * tests use the effective user's rights and describe only the moment of the call.
 */
#include "user_directories.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

// The home directory: $HOME, or else the password database's entry.
fs::path home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return fs::path(entry->pw_dir);
    }
    return {};
}

// A relative value in `variable` is passed over like an unset one. With XDG_CONFIG_HOME=conf and
// HOME=/home/u, the result is /home/u/.config/ followed by kUserFolderName.
Outcome<fs::path> base_directory(const char* variable, std::string_view default_below_home) {
    if (const char* set = std::getenv(variable); set && *set) {
        const fs::path base(set);
        if (base.is_absolute()) return base / kUserFolderName;
    }
    const fs::path home = home_directory();
    if (home.empty() || !home.is_absolute()) {
        return Failure{std::string("neither ") + variable + " nor HOME names a directory"};
    }
    return home / fs::path(default_below_home) / kUserFolderName;
}

bool accessible(const fs::path& path, int mode) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

Outcome<fs::path> user_data_directory() { return base_directory("XDG_DATA_HOME", ".local/share"); }

Outcome<fs::path> user_config_directory() { return base_directory("XDG_CONFIG_HOME", ".config"); }

// Either right is enough: writing the file itself, or replacing it through its directory. A
// read-only file in a writable directory without the sticky bit therefore gives true.
bool file_place_writable(const fs::path& file) {
    // Writing follows a link, so what counts is the place of its target.
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(file, ec)) {
        target = fs::weakly_canonical(file, ec);
        if (ec) return false;
    }
    struct stat file_status {};
    const bool exists = stat(target.c_str(), &file_status) == 0;
    if (exists && accessible(target, W_OK)) return true;

    // A bare name such as a.txt has an empty parent, which stat would reject; it means the current
    // directory.
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat directory_status {};
    if (stat(directory.c_str(), &directory_status) != 0) return false;
    if (!accessible(directory, W_OK | X_OK)) return false;
    // In a sticky directory only the file's owner (or the directory's owner)
    // may replace the file.
    if (exists && (directory_status.st_mode & S_ISVTX) != 0) {
        const uid_t me = geteuid();
        if (me != 0 && file_status.st_uid != me && directory_status.st_uid != me) return false;
    }
    return true;
}

bool directory_takes_new_files(const fs::path& dir) {
    struct stat status {};
    // The type check matters because an executable, writable regular file would also pass the
    // access test.
    if (stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    return accessible(dir, W_OK | X_OK);
}

}  // namespace fsf::platform
