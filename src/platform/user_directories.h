// The user's own directories for the program's files, used by an installed
// copy whose directory the user cannot write, and the test that tells such a
// directory apart from one where the program can keep its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "outcome.h"

namespace fsf::platform {

// The folder name used for the program's files inside the user's directories.
inline constexpr const char* kUserFolderName = "fieldstrength";

// Where the program keeps the user's data (Last_input.txt, the user's own
// library): on POSIX $XDG_DATA_HOME/fieldstrength, by default
// ~/.local/share/fieldstrength; on Windows %LOCALAPPDATA%\fieldstrength.
// Following the base directory rules, only an absolute setting counts. Fails
// with the reason when no directory can be named. The directory itself need
// not exist yet.
Outcome<std::filesystem::path> user_data_directory();

// Where the program keeps the user's settings (PATH.DAT, DRIVE.DAT): on POSIX
// $XDG_CONFIG_HOME/fieldstrength, by default ~/.config/fieldstrength; on
// Windows %APPDATA%\fieldstrength.
Outcome<std::filesystem::path> user_config_directory();

// Whether this process can write its own file at `file`: either by replacing
// it through a new file made beside it, or, when the directory accepts no new
// files, by writing the existing file in place. False for a directory that
// accepts no new files and has no writable file at that name, and, on POSIX,
// for a sticky directory holding another user's file that this process
// cannot write.
bool file_place_writable(const std::filesystem::path& file);

// Whether this process may create a new file in `dir`.
bool directory_takes_new_files(const std::filesystem::path& dir);

// Where the program reads and writes its own files; both programs and the
// batch follow this one rule. A copy whose directory the user can write (an
// unpacked zip, a copied folder, a build) keeps everything there and looks
// nowhere else. Only an installed copy, whose directory this user cannot add
// files to, uses the user's own directories: for the settings (PATH.DAT,
// DRIVE.DAT) and the data (Last_input.txt, the user's own library).
struct FilePlaces {
    std::filesystem::path program_dir;
    bool installed = false;
    // Set only for an installed copy, and only where the system defines them.
    std::optional<std::filesystem::path> user_config;
    std::optional<std::filesystem::path> user_data;
};
FilePlaces file_places(const std::filesystem::path& program_dir);

}  // namespace fsf::platform
