// Comma-separated values as spreadsheets and scripts read them: a field is
// quoted when it contains a comma, a double quote, a line break, or spaces at
// either end, and a quote inside a quoted field is doubled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fsf {

std::string csv_field(std::string_view text);
// Joins the fields with commas and ends the line with a line feed.
std::string csv_line(const std::vector<std::string>& fields);

// Every record of the text, with the line it starts on (counting from 1) and
// whether a line break ends it; a file cut short by a killed run or a full
// disk ends in a record without one. `open_quote_line` is the line of a
// quoted field that is still open at the end; the records stop before it.
struct CsvRecord {
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool ended = false;
};
struct CsvRecords {
    std::vector<CsvRecord> records;
    std::optional<std::size_t> open_quote_line;
};
CsvRecords read_csv_records(std::string_view text);

// Every record of the text as a list of fields; lines may end in LF or CR LF.
// Returns nothing when a quoted field is still open at the end.
std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text);

}  // namespace fsf
