// The user's own directories for the program's files, for an installed
// program whose directory the user may not write, and the test that tells
// such a directory from one that takes the program's files.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace fsf::platform {

// The folder name the program's files take inside the user's directories.
inline constexpr const char* kUserFolderName = "fieldstrength";

// Where the user's own data of the program lives (its Last_input.txt, a
// library of the user's own): on POSIX $XDG_DATA_HOME/fieldstrength, by
// default ~/.local/share/fieldstrength; on Windows
// %LOCALAPPDATA%\fieldstrength. Only an absolute setting counts, as the
// base directory rules have it; the reason when none names a directory. The
// directory itself need not exist yet.
std::variant<std::filesystem::path, std::string> user_data_directory();

// Where the user's own settings of the program live (PATH.DAT, DRIVE.DAT):
// on POSIX $XDG_CONFIG_HOME/fieldstrength, by default
// ~/.config/fieldstrength; on Windows %APPDATA%\fieldstrength.
std::variant<std::filesystem::path, std::string> user_config_directory();

// Whether this process can put a file of its own in `file`'s place: either
// replace it through a new file made beside it, or, where the directory
// takes no new file, write the file that is there in place. False for a
// directory that takes no new file and holds no such file that may be
// written, and, on POSIX, for a sticky directory where another user's file
// that may not be written stands.
bool file_place_writable(const std::filesystem::path& file);

}  // namespace fsf::platform
