// The three data directories of the calculation library, from PATH.DAT or
// DRIVE.DAT beside the program or else in the user's configuration
// directory, with drive C when neither serves.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

#include "box.h"
#include "calculation_case.h"
#include "item_reader.h"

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

// The directory whose PATH.DAT or DRIVE.DAT the step reads: the program's
// own when it holds either, else the user's configuration directory
// (platform::user_config_directory()) when that holds either, else the
// program's, whose missing files the message then stands for.
std::filesystem::path configuration_directory(const std::filesystem::path& program_dir,
                                              const ConfigurationFiles& files);

void data_directory_step(CalculationCase& c, const std::filesystem::path& program_dir,
                         Messages& messages, const ConfigurationFiles& files);

}  // namespace fsf
