// The differences of a comparison as a table that programs read: one row per
// difference, the same set that the printed comparison and the report page
// show.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"

namespace fsf::batch {

// The header and the columns of the differences file.
std::vector<std::string> difference_header();
std::vector<std::string> difference_fields(const Difference& difference);

// The whole file: the header line, then a row per difference in their order.
std::string differences_csv(const std::vector<Difference>& differences);

// A move as the differences file writes it: its sign and three decimals, so
// that the direction of a change reads off the file.
std::string move_text(double moved_by);

}  // namespace fsf::batch
