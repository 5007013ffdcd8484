// Results files read back: the rows of an earlier run to compare with
// (--compare) and those of a stopped run to take up again (--resume).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "result_row.h"

namespace fsf::batch {

// Rows of a results file written by this program; columns are found by their
// names in the header, so that a file with fewer columns still reads (the
// missing ones are empty). A failure when the text is no such file, or when
// a row is cut short (fewer fields than the header, a quote not closed, no
// line end after the last row), naming its line: a baseline that a killed
// run or a full disk left behind would report changes that are none.
Outcome<std::vector<ResultRow>> rows_from_csv(std::string_view text);

// Rows of a results file from which a run is taken up again (--resume): its
// first line is the header that this program writes, and every row's status
// is ok, failed or stopped. A last row that has no line end, or ends inside a
// quoted field, is left out, its case to run again: so a run killed outright
// cuts its file. A failure, naming the line, when the text is no such file.
Outcome<std::vector<ResultRow>> rows_to_resume(std::string_view text);

// The finished rows (ok or failed) of a run taken up again, each at the place
// of its case among `cases` (the names of this run's cases, in their order):
// the n-th row of a name belongs to the n-th case of that name. A place
// without a finished row is empty: its case runs. A failure naming the rows'
// cases that are not among `cases`.
Outcome<std::vector<std::optional<ResultRow>>> finished_rows_at_cases(
    const std::vector<ResultRow>& rows, const std::vector<std::string>& cases);

}  // namespace fsf::batch
