// The part of the report page for cases made from a template: a sweep's
// profiles, each result column against the varied value with one line per
// run and the moves beneath; a grid's raster maps of the field strength and
// of its move on the base layer; and the table of the made cases.
#pragma once

#include <string>
#include <vector>

#include "made_cases.h"
#include "result_row.h"

namespace fsf::batch {

struct MadeSubject {
    const std::vector<ResultRow>& current;
    // Per case of `current`: its row of the baseline, if it has one.
    std::vector<const ResultRow*> baseline_of;
    bool compared = false;
    const MadeCases& made;
    // Per case of `current`: the address of its case file, empty for none.
    const std::vector<std::string>& links;
};

// The sections, empty where no case was made.
std::string made_sections(const MadeSubject& subject);

// A case's name as a table cell's text: a link to its case file where there
// is one.
std::string case_cell(const std::string& name, const std::string& link);

}  // namespace fsf::batch
