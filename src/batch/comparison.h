// What changed between a baseline run and this run, case by case: the
// status, the error value, the numbers beyond the tolerance, the mode, the
// co-ordinates and the information flags that appeared or went.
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
    became_nan,       // a finite number, or none, that is NaN now
    became_infinite,  // Inf or -Inf now, or the other sign
    became_finite,    // NaN or an infinity before, a number now
    value_changed,    // a text column (mode, co-ordinates), or a number that appeared or went
    status_changed,   // ok, failed or stopped, or failed for another reason
    error_changed,    // the error value
    flag_appeared,    // an information code
    flag_went,
    only_in_one_run,  // in this run only, or in the baseline only
};

// "number moved", "became NaN", ...: as the differences file names them.
std::string_view kind_text(DifferenceKind kind);

struct Difference {
    std::string case_name;
    std::string what;  // one sentence, e.g. "FS 52.46 -> 53.10 (moved by 0.640)"
    // The case's place in this run; none for a case of the baseline only.
    std::optional<std::size_t> run_index;
    // Its place in the baseline; none for a case of this run only.
    std::optional<std::size_t> baseline_index;
    DifferenceKind kind = DifferenceKind::value_changed;
    std::string relative;  // the case's path within its input
    std::string mode;      // CMODE of this run's row, else of the baseline's
    std::string column;    // "FS", "status", "ERR_VALUE", "INFO_CODES"; empty for one run only
    std::string old_value, new_value;  // as the rows show them; a flag by its code
    std::optional<double> moved_by;    // new - old, where both are finite numbers
};

// A case's row in each run: both places for a case of both runs, one for a
// case of one run only. Those of this run come in its order, the baseline's
// own after them.
struct RowPair {
    std::optional<std::size_t> baseline;
    std::optional<std::size_t> current;
};
std::vector<RowPair> pair_rows(const std::vector<ResultRow>& baseline,
                               const std::vector<ResultRow>& current);

// The value of a number column, when its text is a number (NaN and the
// infinities included).
std::optional<double> column_number(const std::string& text);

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
                                     const std::vector<ResultRow>& current,
                                     const Tolerances& tolerances);

// How many cases of this run differ, each counted once however many of its
// values changed.
std::size_t differing_cases(const std::vector<Difference>& differences);

// The differences one per line, "case: what", and a closing count of the
// cases of this run that differ, with those of the baseline only beside it.
std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases);

}  // namespace fsf::batch
