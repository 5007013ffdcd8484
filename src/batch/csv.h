// Comma-separated values as spreadsheets and scripts read them: a field is
// quoted when it holds a comma, a double quote, a line end or blanks at
// either end, and a quote inside a quoted field is doubled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fsf::batch {

std::string csv_field(std::string_view text);
// The fields joined by commas, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);

// Every record of the text, each a list of fields; line ends LF or CR LF.
// Returns nothing when a quoted field is not closed before the end.
std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text);

}  // namespace fsf::batch
