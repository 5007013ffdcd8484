// What changed between a baseline run and this run, case by case: the
// status, the error value, the numbers beyond the tolerance, the mode, the
// co-ordinates and the information flags that appeared or went.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_row.h"

namespace fsf::batch {

struct Difference {
    std::string case_name;
    std::string what;  // one sentence, e.g. "FS 52.46 -> 53.10 (moved by 0.64)"
    // The case's place in this run; none for a case of the baseline only.
    std::optional<std::size_t> run_index;
};

// The name under which a row meets its counterpart: its path relative to the
// input it was found in, so that "cases/", "./cases" and "/home/me/cases"
// give the same cases. A baseline written before that column existed is
// matched by the case path itself, made plain ("./cases//a.txt" is
// "cases/a.txt").
std::string match_name(const ResultRow& row, bool by_relative_path);

// Rows are matched by match_name(); when a name occurs more than once, the
// n-th occurrence in one run meets the n-th in the other. The version number
// and the error text are not compared: a new build brings a new version,
// and the text follows the error value. Cases present in one run only are
// differences too.
std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current, double tolerance);

// The cases of this run that differ, each once.
std::size_t differing_cases(const std::vector<Difference>& differences);

// The differences one per line, "case: what", and a closing count of the
// cases of this run that differ, with those of the baseline only beside it.
std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases);

}  // namespace fsf::batch
