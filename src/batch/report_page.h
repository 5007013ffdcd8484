// The batch report as a single HTML page that opens offline in any browser
// and prints well. It has a summary; old against new and the moves of every
// numeric column that differs; a map of the cases coloured by the change in
// field strength; and tables of the largest moves and of the cases whose
// status or error changed. Without a baseline it shows the distribution of
// each result column and the map of the single run. Cases made from a
// template are also drawn against the varied values: a sweep as profiles, a
// grid as raster maps. The plots are inline SVG, and every mark names its
// case in a tooltip. A small inline script sorts a table when a column
// heading is clicked; the page is just as readable without it.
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
    // Only with a comparison: the baseline's rows and the differences found.
    std::optional<std::vector<ResultRow>> baseline;
    std::vector<Difference> differences;
    Tolerances tolerances;
    std::string library;        // this run's library, as the batch loaded it
    std::string baseline_file;  // the results file compared against
    std::string when;           // when this run was made
    // The file of each case in `current`. The page links each case's name to
    // its file, relative to the page's directory where possible. If empty,
    // there are no links.
    std::vector<std::filesystem::path> case_files;
    std::filesystem::path page_directory;
    // What the manifests beside the case files say the cases were made from.
    MadeCases made;
};

std::string report_page(const ReportSubject& subject);

// Escapes &, <, >, " and ' as HTML character references.
std::string html_escaped(std::string_view text);

// Parses a position "DDDHMMSS DDHMMSS" (spaces allowed anywhere) into east
// longitude and north latitude in degrees; nothing if the text is not one.
struct Position {
    double longitude = 0, latitude = 0;
    bool operator==(const Position&) const = default;
};
std::optional<Position> position_of(std::string_view text);

}  // namespace fsf::batch
