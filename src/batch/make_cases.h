// `fieldstrength-batch make`: makes a directory of case files from one
// template case, placing receivers along a great circle or on a grid and
// giving boxes several values, one case for every combination. Beside them,
// cases.csv lists each case with its values (see case_manifest.h). Each value
// is typed into its box in memory and must pass the box's own check, as on
// the forms; a value that triggers a warning there is refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

// One thing to vary, in command-line order: the distance along --along's
// bearing ("A..B:STEP" or "D1,D2,..." in km), a grid
// ("LON_A..LON_B:STEP,LAT_A..LAT_B:STEP" in decimal degrees) or a box
// ("BOX=A..B:STEP" or "BOX=V1,V2,...").
struct MakeAxis {
    enum class Kind { Distance, Grid, Box };
    Kind kind;
    std::string text;
};

// More cases than this are refused unless --max-cases allows them, because a
// mistyped step could otherwise fill a disk with files.
inline constexpr std::size_t kDefaultMostCases = 10000;

struct MakeOptions {
    std::filesystem::path template_file;
    std::filesystem::path directory;
    std::optional<std::string> bearing;  // --along's bearing, degrees from north
    std::vector<MakeAxis> axes;
    std::size_t most_cases = kDefaultMostCases;
    // The values of CMODE that the mode form offers.
    std::vector<int> modes;
};

// Makes the cases and writes a closing line to `out` saying where they are.
// Fails with the reason, writing nothing, when an option, the template or a
// value is unusable, or a file cannot be written.
Outcome<> make_cases(const MakeOptions& options, std::ostream& out);

// The values of "A..B:STEP": A, A+STEP, ... up to B, each written with as
// many decimals as the most precise of the three numbers; fails when the
// text is not such a range.
struct RangeTexts {
    std::vector<std::string> values;
    std::size_t count = 0;  // set even when there are more than `most` and they are not listed
};
Outcome<RangeTexts> range_texts(const std::string& text, std::size_t most);

}  // namespace fsf::batch
