// The stand-in's calculation: the record's checks in their fixed order, then
// a free-space calculation over flat ground, point to point or point to line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "record.h"

namespace stand_in {

struct Outcome {
    std::int32_t error = 0;
    double d_txrx = 0;
    std::int32_t h_tx_tdb = 0;
    float heff = 0, dh = 0, cdh = 0;
    float fs = 0, permfs = 0, prt = 0, protm = 0, fs_line = 0;
    double bordis = 0, bordir = 0;
    std::optional<Position> line_point;
    // info[n] for the information codes 1 to 27; info[0] is unused.
    std::array<bool, 28> info{};
};

// Permissible field strength of a mode in dBµV/m when no input value is given.
double mode_permissible_field_strength(std::int32_t cmode);

Outcome calculate(const Record& record, std::int32_t cmode, std::int32_t b_dist);

}  // namespace stand_in
