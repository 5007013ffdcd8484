// Reading results files back: the rows of an earlier run to compare against
// (--compare), and those of a stopped run to continue (--resume).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "result_row.h"

namespace fsf::batch {

// The rows of a results file written by this program. Columns are found by
// their names in the header, so a file with fewer columns can still be read
// (the missing ones are empty). Fails when the text is not such a file, or
// when a row is truncated (fewer fields than the header, an unclosed quote,
// no line break after the last row), naming the line: a baseline cut short by
// a killed run or a full disk would report changes that are not real.
Outcome<std::vector<ResultRow>> rows_from_csv(std::string_view text);

// The rows of a results file that a run continues from (--resume). Its first
// line must be the header this program writes, and every row's status must
// be ok, failed or stopped. A last row without a line break, or one that ends
// inside a quoted field, is dropped and its case is run again, since that is
// how a run killed outright leaves its file. Fails, naming the line, when the
// text is not such a file.
Outcome<std::vector<ResultRow>> rows_to_resume(std::string_view text);

// The finished rows (ok or failed) of a resumed run, each placed at its
// case's index in `cases` (the names of this run's cases, in order); the n-th
// row with a name belongs to the n-th case with that name. An index without
// a finished row stays empty, and its case will run. Fails, naming them, when
// rows belong to cases that are not in `cases`.
Outcome<std::vector<std::optional<ResultRow>>> finished_rows_at_cases(
    const std::vector<ResultRow>& rows, const std::vector<std::string>& cases);

}  // namespace fsf::batch
