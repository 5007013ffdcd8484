// The stand-in's border or coordination lines: one text file per country code
// in the border directory, each a polyline in the record's coordinate layout.
//
//     # comment lines and empty lines are skipped everywhere
//     POINTS 3
//     010E0500 50N1400
//     010E1500 50N1600
//     010E2500 50N1200
//
// The first other line is the word POINTS and the number of points, 2 to
// 10000, followed by exactly that many lines, each a longitude part
// "DDDHMMSS" and a latitude part "DDHMMSS" separated by spaces or tabs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "record.h"

namespace stand_in {

enum class LineFault {
    none,
    not_available,     // no directory, no file, unreadable file, unusable code
    wrong_data,        // bad structure: header, count, extra lines, size
    wrong_coordinates  // a point line that cannot be read as coordinates
};

struct BorderLine {
    LineFault fault = LineFault::none;
    std::vector<Position> points;
};

inline constexpr std::size_t kMaximumPoints = 10000;
inline constexpr std::uintmax_t kMaximumFileBytes = 1 << 20;

// The directory named by a BORDER_PATH field: trailing spaces dropped, "\"
// read as "/", a leading drive letter ("C:") dropped (on Windows it means the
// root of that drive), a relative path resolved against the current
// directory, and each part matched case-insensitively, since the program
// sends the path upper-cased.
std::optional<std::filesystem::path> border_directory(std::string_view border_path);

// Reads and checks the file BORDER.<code> in that directory (name matched
// case-insensitively). The code is C_TO without its trailing spaces and must
// be one to three letters or digits; anything else cannot name a file.
BorderLine read_border_line(std::string_view border_path, std::string_view country_code);

// Checks the file format of already-read text.
BorderLine parse_border_line(std::string_view content);

}  // namespace stand_in
