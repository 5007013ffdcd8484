// Shared by both platforms: what kind of copy of the program this is, and so
// where its files go. The directory tests are system-specific (posix/ and
// win32/user_directories.cpp).
#include <system_error>

#include "user_directories.h"

namespace fsf::platform {

FilePlaces file_places(const std::filesystem::path& program_dir) {
    FilePlaces places;
    places.program_dir = program_dir;
    // A directory that does not exist (a program given no directory of its
    // own) is treated as the user's, so that failures name the place that
    // was asked for.
    std::error_code ec;
    places.installed =
        std::filesystem::is_directory(program_dir, ec) && !directory_takes_new_files(program_dir);
    if (!places.installed) return places;
    auto only_path = [](Outcome<std::filesystem::path> found) {
        return found ? std::optional<std::filesystem::path>(*std::move(found)) : std::nullopt;
    };
    places.user_config = only_path(user_config_directory());
    places.user_data = only_path(user_data_directory());
    return places;
}

}  // namespace fsf::platform
