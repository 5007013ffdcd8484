// The list of cases that `fieldstrength-batch make` wrote into a directory:
// DIR/cases.csv, one row per case file. Its columns are `file` (the case
// file's name in DIR), then the varied values in the order they were given,
// then the receiver's position and its distance and bearing from the
// transmitter. When the batch lists such a directory it skips this file, so
// that running the directory runs exactly the cases made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fsf::batch {

inline constexpr std::string_view kManifestName = "cases.csv";
inline constexpr std::string_view kManifestFileColumn = "file";
// The varied columns for --along and --grid; a varied box's column is named
// after the box, as given.
inline constexpr std::string_view kAlongColumn = "along_km";
inline constexpr std::string_view kGridLongitudeColumn = "grid_lon_deg";
inline constexpr std::string_view kGridLatitudeColumn = "grid_lat_deg";
// In decimal degrees east and north, kilometres, and degrees clockwise from
// north.
inline constexpr std::string_view kManifestPlaceColumns[] = {"rx_lon_deg", "rx_lat_deg",
                                                             "distance_km", "bearing_deg"};

// The header's column names for these varied columns.
std::vector<std::string> manifest_columns(const std::vector<std::string>& varied);

// Whether these column names, or this line (without its line break), form
// the list's header.
bool is_manifest_columns(const std::vector<std::string>& names);
bool is_manifest_header(std::string_view line);

// Whether the batch treats a file as the list of the cases beside it: it must
// be named cases.csv and begin with the header.
bool is_case_manifest(const std::filesystem::path& file);

}  // namespace fsf::batch
