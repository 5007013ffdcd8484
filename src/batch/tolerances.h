// How far each number column of the results may move between two runs
// before the move counts as a difference: one value for every column, and
// values of their own for some, since the result forms show PRT to 0.1 and
// FS to 0.01.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

struct Tolerances {
    double every = 0;  // for the columns not named
    std::map<std::string, double, std::less<>> by_column;

    Tolerances() = default;
    // One tolerance for every column.
    Tolerances(double every_column) : every(every_column) {}

    double of(std::string_view column) const;
    // "0 for every column", "FS 0.05, PRT 0.1, 0 for the others".
    std::string text() const;
    bool operator==(const Tolerances&) const = default;
};

// The names of the columns that a tolerance can be given for.
std::vector<std::string> number_column_names();

// The --tolerance values as typed, each "NUMBER" (every column) or
// "COLUMN=NUMBER", several in one text separated by commas; a bare number
// serves the columns without one of their own. Column names are matched
// without regard to case. Refused with a reason naming every unknown
// column, the value that is no number of 0 or more, a column given twice
// (the bare number included), or two bare numbers side by side ("1,5"),
// which could be one number written with a decimal comma.
Outcome<Tolerances> tolerances_from_texts(const std::vector<std::string>& texts);

}  // namespace fsf::batch
