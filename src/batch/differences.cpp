/*
 * Turns a list of differences into CSV text, a header line and then a line for each difference,
 * with csv_line doing the quoting.
 */
#include "differences.h"

#include <charconv>
#include <cmath>

#include "csv.h"

namespace fsf::batch {

// The order here must match difference_fields, which fills the columns by position.
std::vector<std::string> difference_header() {
    return {"case", "relative", "mode", "column", "old", "new", "moved_by", "kind"};
}

std::string move_text(double moved_by) {
    // A move that rounds to zero should not show a sign.
    if (std::fabs(moved_by) < 0.0005) moved_by = 0;
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, moved_by, std::chars_format::fixed, 3);
    // Fixed notation can need over 300 digits for a huge value; one that does not fit the buffer
    // gives an empty text.
    if (ec != std::errc{}) return {};
    std::string text(buffer, end);
    // to_chars writes a minus but no plus: 0.64 gives "+0.640", -0.64 gives "-0.640", and -0.0004
    // was set to zero above and gives "0.000".
    return moved_by > 0 ? "+" + text : text;
}

std::vector<std::string> difference_fields(const Difference& d) {
    return {d.case_name,
            d.relative,
            d.mode,
            d.column,
            d.old_value,
            d.new_value,
            d.moved_by ? move_text(*d.moved_by) : std::string(),
            std::string(kind_text(d.kind))};
}

std::string differences_csv(const std::vector<Difference>& differences) {
    std::string out = csv_line(difference_header());
    for (const Difference& d : differences) out += csv_line(difference_fields(d));
    return out;
}

}  // namespace fsf::batch
