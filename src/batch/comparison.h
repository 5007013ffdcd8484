// What changed between a baseline run and this run, case by case: the
// status, the error value, numbers that moved beyond the tolerance, the mode,
// the coordinates, and information flags that appeared or disappeared.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result_row.h"
#include "tolerances.h"

namespace fsf::batch {

enum class DifferenceKind {
    number_moved,     // beyond its column's tolerance
    became_nan,       // was a finite number or empty, is NaN now
    became_infinite,  // is Inf or -Inf now, or the infinity changed sign
    became_finite,    // was NaN or infinite, is a finite number now
    value_changed,    // a text column (mode, coordinates), or a number appeared or vanished
    status_changed,   // ok, failed or stopped changed, or the failure reason did
    error_changed,    // the error value
    flag_appeared,    // an information code
    flag_went,
    only_in_one_run,  // the case is only in this run, or only in the baseline
};

// The kind's name in the differences file: "number moved", "became NaN", ...
std::string_view kind_text(DifferenceKind kind);

struct Difference {
    std::string case_name;
    std::string what;  // one sentence, e.g. "FS 52.46 -> 53.10 (moved by 0.640)"
    // The case's index in this run; none for a case only in the baseline.
    std::optional<std::size_t> run_index;
    // Its index in the baseline; none for a case only in this run.
    std::optional<std::size_t> baseline_index;
    DifferenceKind kind = DifferenceKind::value_changed;
    std::string relative;  // the case's path within its input
    std::string mode;      // CMODE of this run's row, or else the baseline's
    std::string column;    // "FS", "status", "ERR_VALUE", "INFO_CODES"; empty for one run only
    std::string old_value, new_value;  // as the rows show them; a flag as its code
    std::optional<double> moved_by;    // new - old, when both are finite numbers
};

// A case's row in each run: both indexes for a case in both runs, one for a
// case in only one. This run's cases come first in its order, followed by
// those only in the baseline.
struct RowPair {
    std::optional<std::size_t> baseline;
    std::optional<std::size_t> current;
};
std::vector<RowPair> pair_rows(const std::vector<ResultRow>& baseline,
                               const std::vector<ResultRow>& current);

// The value of a numeric column if its text is a number (NaN and the
// infinities included).
std::optional<double> column_number(const std::string& text);

// The name used to pair a row with its counterpart: its path relative to the
// input it was found in, so that "cases/", "./cases" and "/home/me/cases"
// give the same cases. A baseline written before that column existed is
// matched by the normalised case path instead ("./cases//a.txt" becomes
// "cases/a.txt").
std::string match_name(const ResultRow& row, bool by_relative_path);

// Rows are paired by match_name(); when a name occurs more than once, the
// n-th occurrence in one run is paired with the n-th in the other. The
// version number and the error text are not compared: a new build always has
// a new version, and the text follows from the error value. Cases present in
// only one run count as differences too.
std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current,
                                     const Tolerances& tolerances);

// How many cases of this run differ, counting each case once however many of
// its values changed.
std::size_t differing_cases(const std::vector<Difference>& differences);

// The differences one per line as "case: what", followed by the number of
// this run's cases that differ and the number found only in the baseline.
std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases);

}  // namespace fsf::batch
