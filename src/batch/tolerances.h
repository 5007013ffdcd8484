// How far each numeric column of the results may move between two runs
// before the move counts as a difference: one value for all columns, with
// separate values for some, since the result forms show PRT to 0.1 and FS
// to 0.01.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

struct Tolerances {
    double every = 0;  // for the columns not listed in by_column
    std::map<std::string, double, std::less<>> by_column;

    Tolerances() = default;
    // The same tolerance for every column.
    Tolerances(double every_column) : every(every_column) {}

    double of(std::string_view column) const;
    // For example "0 for every column" or "FS 0.05, PRT 0.1, 0 for the others".
    std::string text() const;
    bool operator==(const Tolerances&) const = default;
};

// The names of the columns a tolerance can be given for.
std::vector<std::string> number_column_names();

// Parses the --tolerance values as typed: each is "NUMBER" (for all columns)
// or "COLUMN=NUMBER", and one text may hold several separated by commas. A
// bare number applies to the columns without a value of their own. Column
// names are matched case-insensitively. Fails with a reason naming every
// unknown column, a value that is not a number of 0 or more, a column given
// twice (the bare number included), or two bare numbers in a row ("1,5"),
// which could be one number written with a decimal comma.
Outcome<Tolerances> tolerances_from_texts(const std::vector<std::string>& texts);

}  // namespace fsf::batch
