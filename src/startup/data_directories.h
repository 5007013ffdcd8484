// The calculation library's three data directories, taken from PATH.DAT or
// DRIVE.DAT in the places this copy of the program looks, or on drive C when
// neither file can be used.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "box.h"
#include "calculation_case.h"
#include "item_reader.h"
#include "user_directories.h"

namespace fsf {

inline constexpr const char* kPathFileName = "PATH.DAT";
inline constexpr const char* kDriveFileName = "DRIVE.DAT";

inline constexpr std::string_view kBorderEntryMissing =
    "The BORDER entry is missing in PATH.DAT. Drive 'C' is used.";
inline constexpr std::string_view kTopoEntryMissing =
    "The TOPO entry is missing in PATH.DAT. Drive 'C' is used.";
inline constexpr std::string_view kMorphoEntryMissing =
    "The MORPHO entry is missing in PATH.DAT. Drive 'C' is used.";
inline constexpr std::string_view kNoDirectoryFile =
    "Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used.";

// The fields the step writes, in the order DRIVE.DAT applies its drive to them.
inline constexpr std::array<Field, 3> kPathFields{Field::TOPO_PATH, Field::BORDER_PATH,
                                                  Field::MORPHO_PATH};

// How the step reaches the two files: first a test for existence, then the
// reading. In production these are File_Exists and FileSource::open, and the
// step reads only as far as the items it needs. A test can substitute a file
// that vanishes between the two calls, or bytes in memory (a FileBytes).
struct ConfigurationFiles {
    std::function<bool(const std::filesystem::path&)> exists;
    std::function<FileSource(const std::filesystem::path&)> read;
};
const ConfigurationFiles& file_system_files();

// The directories whose PATH.DAT or DRIVE.DAT the step may read, in order.
// The first that holds either file is used; if none does, the message is
// about the first directory's missing files. A copy whose directory the user
// can write uses only its own directory. An installed copy uses its own, then
// the user's configuration directory, and then, when the library it will load
// is the stand-in, the stand-in's folder with the PATH.DAT for its sample
// data.
std::vector<std::filesystem::path> configuration_directories(const platform::FilePlaces& places,
                                                             bool loads_stand_in);

// Runs the step over those directories.
void data_directory_step(CalculationCase& c, const std::vector<std::filesystem::path>& dirs,
                         Messages& messages, const ConfigurationFiles& files);
// Runs the step over `dir` only.
void data_directory_step(CalculationCase& c, const std::filesystem::path& dir, Messages& messages,
                         const ConfigurationFiles& files);

}  // namespace fsf
