// `fieldstrength-batch make`: a directory of case files made from one
// template case, with receivers along a great circle or on a grid and boxes
// given several values, every combination one case; beside them cases.csv
// lists each case with its values (case_manifest.h). Each value is typed
// into its box in memory and passes the box's own check, as on the forms;
// a value that draws a warning there is refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

// One thing to vary, in the order of the command line: the distance along
// --along's bearing ("A..B:STEP" or "D1,D2,..." in km), a grid
// ("LON_A..LON_B:STEP,LAT_A..LAT_B:STEP" in decimal degrees) or a box
// ("BOX=A..B:STEP" or "BOX=V1,V2,...").
struct MakeAxis {
    enum class Kind { Distance, Grid, Box };
    Kind kind;
    std::string text;
};

// More cases than this are refused unless --max-cases allows them: a slip
// of a step would otherwise fill a disk with files.
inline constexpr std::size_t kDefaultMostCases = 10000;

struct MakeOptions {
    std::filesystem::path template_file;
    std::filesystem::path directory;
    std::optional<std::string> bearing;  // of --along, degrees from north
    std::vector<MakeAxis> axes;
    std::size_t most_cases = kDefaultMostCases;
    // The values of CMODE that the mode form offers.
    std::vector<int> modes;
};

// Makes the cases, and writes the closing line that says where to `out`.
// Refused with the reason, nothing written, when an option, the template or
// a value cannot serve, or a file cannot be written.
Outcome<> make_cases(const MakeOptions& options, std::ostream& out);

// The texts of "A..B:STEP": A, A+STEP, ... up to B, each with as many
// decimals as the most of the three has; refused when the text is no such
// range.
struct RangeTexts {
    std::vector<std::string> values;
    std::size_t count = 0;  // also when there are more than `most`, left unlisted
};
Outcome<RangeTexts> range_texts(const std::string& text, std::size_t most);

}  // namespace fsf::batch
