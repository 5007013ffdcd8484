// One row of the batch's results: a case and what the library gave for it,
// every value in the text the result form of its mode shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calculation_run.h"

namespace fsf::batch {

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
    // The case's path relative to the input it was found in, written with
    // "/": what a comparison matches, however the input was spelled.
    RELATIVE_PATH,
};
inline constexpr std::size_t kColumnCount = 25;

// Where a column's text comes from. A result column names the control of
// Output_P and of Output_L that shows its value; a row takes the control of
// the form that its mode opens, and a column that this form does not show
// stays empty.
struct ColumnDefinition {
    Column column;
    std::string_view name;
    std::string_view p_control;
    std::string_view l_control;
    bool number;  // compared within the tolerance
};

const std::array<ColumnDefinition, kColumnCount>& column_definitions();

inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusFailed = "failed";
// A case that did not run because the batch was stopped: not a failure of
// the library.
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

// The row of a case that ran: each case is a program run of its own, so the
// error text starts empty, as it does in the windowed program.
ResultRow row_for_results(std::string_view case_name, const CalculationResults& results);
ResultRow failed_row(std::string_view case_name, std::string_view reason);
ResultRow stopped_row(std::string_view case_name, std::string_view reason);

std::vector<std::string> header_fields();
std::vector<std::string> row_fields(const ResultRow& row);

// Rows of a results file written by this program; columns are found by their
// names in the header, so that a file with fewer columns still reads (the
// missing ones are empty). A failure text when the text is no such file, or
// when a row is cut short (fewer fields than the header, a quote not closed,
// no line end after the last row), naming its line: a baseline that a killed
// run or a full disk left behind would report changes that are none.
std::variant<std::vector<ResultRow>, std::string> rows_from_csv(std::string_view text);

// Rows of a results file from which a run is taken up again (--resume): its
// first line is the header that this program writes, and every row's status
// is ok, failed or stopped. A last row that has no line end, or ends inside a
// quoted field, is left out, its case to run again: so a run killed outright
// cuts its file. A failure text, naming the line, when the text is no such
// file.
std::variant<std::vector<ResultRow>, std::string> rows_to_resume(std::string_view text);

// The finished rows (ok or failed) of a run taken up again, each at the place
// of its case among `cases` (the names of this run's cases, in their order):
// the n-th row of a name belongs to the n-th case of that name. A place
// without a finished row is empty: its case runs. A failure text naming the
// rows' cases that are not among `cases`.
std::variant<std::vector<std::optional<ResultRow>>, std::string> finished_rows_at_cases(
    const std::vector<ResultRow>& rows, const std::vector<std::string>& cases);

}  // namespace fsf::batch
