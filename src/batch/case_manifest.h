// The list of the cases that `fieldstrength-batch make` wrote into a
// directory: DIR/cases.csv, one row per case file. Its columns: `file` (the
// case file's name in DIR), then the varied values in the order they were
// asked for, then where the receiver stands and how far and in which
// direction from the transmitter. The batch, listing such a directory, leaves
// the list out, so that the directory runs exactly the cases made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fsf::batch {

inline constexpr std::string_view kManifestName = "cases.csv";
inline constexpr std::string_view kManifestFileColumn = "file";
// The varied columns of --along and --grid; a varied box's column is the
// box's name as it was given.
inline constexpr std::string_view kAlongColumn = "along_km";
inline constexpr std::string_view kGridLongitudeColumn = "grid_lon_deg";
inline constexpr std::string_view kGridLatitudeColumn = "grid_lat_deg";
// Decimal degrees east and north, kilometres, degrees clockwise from north.
inline constexpr std::string_view kManifestPlaceColumns[] = {"rx_lon_deg", "rx_lat_deg",
                                                             "distance_km", "bearing_deg"};

// The header's names for these varied columns.
std::vector<std::string> manifest_columns(const std::vector<std::string>& varied);

// Whether these column names, or this line (without its line end), make up
// the list's header.
bool is_manifest_columns(const std::vector<std::string>& names);
bool is_manifest_header(std::string_view line);

// A file that the batch takes for the list of the cases beside it: named
// cases.csv and beginning with the header.
bool is_case_manifest(const std::filesystem::path& file);

}  // namespace fsf::batch
