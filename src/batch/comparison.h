// What changed between a baseline run and this run, case by case: the
// status, the error value, the numbers beyond the tolerance, the mode, the
// co-ordinates and the information flags that appeared or went.
#pragma once

#include <string>
#include <vector>

#include "result_row.h"

namespace fsf::batch {

struct Difference {
    std::string case_name;
    std::string what;  // one sentence, e.g. "FS 52.46 -> 53.10 (moved by 0.64)"
};

// Rows are matched by their case; when a case occurs more than once, the
// n-th occurrence in one run meets the n-th in the other. The version
// number and the error text are not compared: a new build brings a new
// version, and the text follows the error value. Cases present in one run
// only are differences too.
std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current, double tolerance);

// The differences one per line, "case: what", and a closing count.
std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases);

}  // namespace fsf::batch
