// The user's own directories for the program's files, for an installed
// program whose directory the user may not write, and the test that tells
// such a directory from one that takes the program's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "outcome.h"

namespace fsf::platform {

// The folder name the program's files take inside the user's directories.
inline constexpr const char* kUserFolderName = "fieldstrength";

// Where the user's own data of the program lives (its Last_input.txt, a
// library of the user's own): on POSIX $XDG_DATA_HOME/fieldstrength, by
// default ~/.local/share/fieldstrength; on Windows
// %LOCALAPPDATA%\fieldstrength. Only an absolute setting counts, as the
// base directory rules have it; the reason when none names a directory. The
// directory itself need not exist yet.
Outcome<std::filesystem::path> user_data_directory();

// Where the user's own settings of the program live (PATH.DAT, DRIVE.DAT):
// on POSIX $XDG_CONFIG_HOME/fieldstrength, by default
// ~/.config/fieldstrength; on Windows %APPDATA%\fieldstrength.
Outcome<std::filesystem::path> user_config_directory();

// Whether this process can put a file of its own in `file`'s place: either
// replace it through a new file made beside it, or, where the directory
// takes no new file, write the file that is there in place. False for a
// directory that takes no new file and holds no such file that may be
// written, and, on POSIX, for a sticky directory where another user's file
// that may not be written stands.
bool file_place_writable(const std::filesystem::path& file);

// Whether this process may make a new file in `dir`.
bool directory_takes_new_files(const std::filesystem::path& dir);

// Where the program's own files come from and go, the one rule for both
// programs and the batch. A copy whose directory the user can write (an
// unpacked zip, a copied folder, a build) keeps everything there and looks
// nowhere else. Only an installed copy, whose directory takes no new file
// from this user, brings in the user's own directories: the settings
// (PATH.DAT, DRIVE.DAT) and the data (Last_input.txt, a library of the
// user's own).
struct FilePlaces {
    std::filesystem::path program_dir;
    bool installed = false;
    // Set for an installed copy only, where the system names them.
    std::optional<std::filesystem::path> user_config;
    std::optional<std::filesystem::path> user_data;
};
FilePlaces file_places(const std::filesystem::path& program_dir);

}  // namespace fsf::platform
