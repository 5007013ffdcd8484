// The three data directories of the calculation library, from PATH.DAT or
// DRIVE.DAT where the program's copy looks for them, with drive C when
// neither serves.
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

// The fields the step writes, in the order DRIVE.DAT puts them on its drive.
inline constexpr std::array<Field, 3> kPathFields{Field::TOPO_PATH, Field::BORDER_PATH,
                                                  Field::MORPHO_PATH};

// How the step reaches the two files: first the test, then the reading. The
// file system's own are File_Exists and FileSource::open, which the step reads
// only as far as the items it needs; a test may put a file that vanishes
// between the two, or bytes in memory (a FileBytes), in their place.
struct ConfigurationFiles {
    std::function<bool(const std::filesystem::path&)> exists;
    std::function<FileSource(const std::filesystem::path&)> read;
};
const ConfigurationFiles& file_system_files();

// The directories whose PATH.DAT or DRIVE.DAT the step may read, in order;
// the first that holds either serves, and without any the message stands
// for the first one's missing files. A copy whose directory the user can
// write has its own directory alone. An installed copy has its own, then
// the user's configuration directory, then, when the library it will load
// is the stand-in, the stand-in's folder with the PATH.DAT of its sample
// data.
std::vector<std::filesystem::path> configuration_directories(const platform::FilePlaces& places,
                                                             bool loads_stand_in);

// The step over those directories.
void data_directory_step(CalculationCase& c, const std::vector<std::filesystem::path>& dirs,
                         Messages& messages, const ConfigurationFiles& files);
// The step over `dir` alone.
void data_directory_step(CalculationCase& c, const std::filesystem::path& dir, Messages& messages,
                         const ConfigurationFiles& files);

}  // namespace fsf
