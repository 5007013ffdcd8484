// The part of the report page for cases made from a template: for a sweep,
// profiles of each result column against the varied value, with one line per
// run and the moves underneath; for a grid, raster maps of the field strength
// and its move over the base layer; and the table of the made cases.
#pragma once

#include <string>
#include <vector>

#include "made_cases.h"
#include "result_row.h"

namespace fsf::batch {

struct MadeSubject {
    const std::vector<ResultRow>& current;
    // For each case of `current`: its row in the baseline, if it has one.
    std::vector<const ResultRow*> baseline_of;
    bool compared = false;
    const MadeCases& made;
    // For each case of `current`: the link to its case file, empty if none.
    const std::vector<std::string>& links;
};

// The sections; empty if no case was made from a template.
std::string made_sections(const MadeSubject& subject);

// A case's name as a table cell, linking to its case file if there is one.
std::string case_cell(const std::string& name, const std::string& link);

}  // namespace fsf::batch
