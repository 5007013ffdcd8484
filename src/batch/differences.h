// A comparison's differences as a table for other programs to read: one row
// per difference, the same set the printed comparison and the report page
// show.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"

namespace fsf::batch {

// The header and the columns of the differences file.
std::vector<std::string> difference_header();
std::vector<std::string> difference_fields(const Difference& difference);

// The whole file: the header line, then one row per difference, in order.
std::string differences_csv(const std::vector<Difference>& differences);

// A move as the differences file writes it: always with a sign and three
// decimals, so the direction of a change can be read straight off the file.
std::string move_text(double moved_by);

}  // namespace fsf::batch
