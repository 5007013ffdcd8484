// The report of a batch as one page of HTML that opens offline in any
// browser and prints: a summary, old against new and the moves of every
// number column that differs, a map of the cases coloured by the move of the
// field strength, and tables of the largest moves and of the cases whose
// status or error changed. Without a baseline: the distribution of each
// result column and the map of the one run. Cases made from a template are
// drawn against what was varied as well: a sweep as profiles, a grid as
// raster maps. The plots are inline SVG; every mark names its case in a
// tooltip; a small inline script sorts the tables by a click on a column's
// head, and the page reads as well without it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comparison.h"
#include "made_cases.h"
#include "result_row.h"
#include "tolerances.h"

namespace fsf::batch {

struct ReportSubject {
    std::vector<ResultRow> current;
    // With a comparison: the baseline's rows and the differences found.
    std::optional<std::vector<ResultRow>> baseline;
    std::vector<Difference> differences;
    Tolerances tolerances;
    std::string library;        // this run's library, as the batch loads it
    std::string baseline_file;  // the results file compared with
    std::string when;           // when this run was made
    // Per case of `current`, its file: the page links each case's name to
    // it, relative to the page's directory where it can. Empty: no links.
    std::vector<std::filesystem::path> case_files;
    std::filesystem::path page_directory;
    // What the manifests beside the case files say they were made of.
    MadeCases made;
};

std::string report_page(const ReportSubject& subject);

// The text with &, <, >, " and ' written as HTML character references.
std::string html_escaped(std::string_view text);

// A position "DDDHMMSS DDHMMSS" (blanks anywhere) as east longitude and north
// latitude in degrees; nothing for a text that is none.
struct Position {
    double longitude = 0, latitude = 0;
    bool operator==(const Position&) const = default;
};
std::optional<Position> position_of(std::string_view text);

}  // namespace fsf::batch
