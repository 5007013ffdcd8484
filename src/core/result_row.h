// One row of results: a case and what the library returned for it, each value
// written exactly as the result form of the case's mode shows it. The batch
// writes one row per case and "Save results as" writes the row of the case on
// screen, so that both files look alike.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculation_run.h"
#include "result_texts.h"

namespace fsf {

enum class Column : std::size_t {
    CASE,
    STATUS,
    REASON,
    CMODE,
    B_DIST,
    ERR_VALUE,
    ERR_LONG,
    VERSION_NO,
    FS,
    PERMFS,
    PROTM,
    PRT,
    D_TXRX,
    FS_LINE,
    BORDIS,
    BORDIR,
    H_TX_TDB,
    HEFF,
    DH,
    CDH,
    TX_CALC,
    RX_CALC,
    LINE_POINT,
    INFO_CODES,
    // The case's path relative to the input it was found in, with "/" as the
    // separator. Comparisons match on this, however the input was spelled.
    RELATIVE_PATH,
};
inline constexpr std::size_t kColumnCount = 25;

// Where a column's value comes from. A result column names the controls of
// Output_P and Output_L that show its value. A row uses the control of the
// form its mode opens; a column that form does not show stays empty.
struct ColumnDefinition {
    Column column;
    std::string_view name;
    std::optional<ResultControl> p_control;
    std::optional<ResultControl> l_control;
    bool number;  // numeric, so compared within the tolerance
};

const std::array<ColumnDefinition, kColumnCount>& column_definitions();

inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusFailed = "failed";
// A case that did not run because the batch was stopped. It is kept apart
// from failed_row() because the library did nothing wrong.
inline constexpr std::string_view kStatusStopped = "stopped";

struct ResultRow {
    std::array<std::string, kColumnCount> values;
    std::string& operator[](Column c) { return values[static_cast<std::size_t>(c)]; }
    const std::string& operator[](Column c) const { return values[static_cast<std::size_t>(c)]; }
    bool ran() const { return (*this)[Column::STATUS] == kStatusOk; }
    bool failed() const { return (*this)[Column::STATUS] == kStatusFailed; }
    bool stopped() const { return (*this)[Column::STATUS] == kStatusStopped; }
    bool operator==(const ResultRow&) const = default;
};

// The row of a case that ran. Each case counts as a separate program run, so
// the error text starts empty, as it does in the windowed program.
ResultRow row_for_results(std::string_view case_name, const CalculationResults& results);
ResultRow failed_row(std::string_view case_name, std::string_view reason);
ResultRow stopped_row(std::string_view case_name, std::string_view reason);

// The row as a results file stores it: with the case's path relative to its
// input, and the library's texts converted to the character set of the
// system's files (output_text). The case's name and path are file names, so
// they keep the bytes the system gave; that way a later run can match them
// whatever their character set.
ResultRow finished_row(ResultRow row, std::string_view relative);

std::vector<std::string> header_fields();
std::vector<std::string> row_fields(const ResultRow& row);

// The lines of a results file: the header of column names, and one row.
std::string header_line();
std::string row_line(const ResultRow& row);

}  // namespace fsf
