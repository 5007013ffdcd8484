/*
 * Builds result rows and turns them into CSV lines, driven by one table of columns.
 * row_for_results picks the form by the sign of the mode, gets that form's texts and copies them
 * into the columns the table assigns to them; failed_row and stopped_row fill in just the case,
 * status and reason. finished_row then adds the relative path and converts the texts, and has to
 * come before row_line, which does no conversion itself. Header and rows share the column order,
 * so their fields line up.
 */
#include "result_row.h"

#include "csv.h"
#include "output_text.h"
#include "text_operations.h"

namespace fsf {

namespace {

using enum ResultControl;
// An empty entry: the form has no control for the column, or the column is filled by hand.
constexpr std::optional<ResultControl> kNone;

// The third entry is the control on Output_P, the fourth the one on Output_L. FS and FS_LINE both
// name FS_TXT, but on different forms, so a row fills one of them and leaves the other empty.
// CASE, STATUS, REASON, B_DIST, INFO_CODES and RELATIVE_PATH name no control and are set directly
// by the functions below.
constexpr std::array<ColumnDefinition, kColumnCount> kColumns{{
    {Column::CASE, "case", kNone, kNone, false},
    {Column::STATUS, "status", kNone, kNone, false},
    {Column::REASON, "reason", kNone, kNone, false},
    {Column::CMODE, "CMODE", Cmode_TXT, Cmode_TXT, false},
    {Column::B_DIST, "B_DIST", kNone, kNone, false},
    {Column::ERR_VALUE, "ERR_VALUE", Error_TXT, Error_TXT, false},
    {Column::ERR_LONG, "ERR_LONG", ERR_Long_TXT, ERR_Long_TXT, false},
    {Column::VERSION_NO, "VERSION_NO", Version_TXT, Version_TXT, false},
    {Column::FS, "FS", FS_TXT, kNone, true},
    {Column::PERMFS, "PERMFS", PERMFS_TXT, PERMFS_TXT, true},
    {Column::PROTM, "PROTM", PROTM_TXT, PROTM_TXT, true},
    {Column::PRT, "PRT", PRT_TXT, kNone, true},
    {Column::D_TXRX, "D_TXRX", D_TXT, kNone, true},
    {Column::FS_LINE, "FS_LINE", kNone, FS_TXT, true},
    {Column::BORDIS, "BORDIS", kNone, BORDIS_TXT, true},
    {Column::BORDIR, "BORDIR", kNone, BORDIR_TXT, true},
    {Column::H_TX_TDB, "H_TX_TDB", kNone, H_TX_TDB, true},
    {Column::HEFF, "HEFF", kNone, HEFF_TXT, true},
    {Column::DH, "DH", kNone, DH_TXT, true},
    {Column::CDH, "CDH", kNone, CDH_TXT, true},
    {Column::TX_CALC, "TX_CALC", TX_N_TXT, TX_N_TXT, false},
    {Column::RX_CALC, "RX_CALC", RX_N_TXT, kNone, false},
    {Column::LINE_POINT, "LINE_POINT", kNone, BORCOO_TXT, false},
    {Column::INFO_CODES, "INFO_CODES", kNone, kNone, false},
    {Column::RELATIVE_PATH, "relative", kNone, kNone, false},
}};

// Row values are indexed by the enum while header names follow the table order; if the two
// differed, values would end up under the wrong names. The assertion below turns such a mismatch
// into a build error.
constexpr bool columns_in_order() {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (static_cast<std::size_t>(kColumns[i].column) != i) return false;
    }
    return true;
}
static_assert(columns_in_order());

// The codes of the information flags that are set, in one field: "3 17".
std::string information_codes_field(const std::string& INTSTR) {
    std::string codes;
    for (std::int32_t code : information_codes(INTSTR)) {
        if (!codes.empty()) codes += ' ';
        codes += integer_text(code);
    }
    return codes;
}

}  // namespace

const std::array<ColumnDefinition, kColumnCount>& column_definitions() { return kColumns; }

ResultRow row_for_results(std::string_view case_name, const CalculationResults& results) {
    // The mode as the library left it decides which result form applies, just
    // as it does after a run in the windowed program.
    const bool line = results.cells.CMODE < 0;
    // Local to the call, so an error value without a text gives an empty ERR_LONG field, not the
    // message of an earlier case.
    std::string ERR_LONG;
    const ResultTexts texts =
        line ? output_l_texts(results, ERR_LONG) : output_p_texts(results, ERR_LONG);

    ResultRow row;
    row[Column::CASE] = case_name;
    row[Column::STATUS] = kStatusOk;
    for (const ColumnDefinition& d : kColumns) {
        const std::optional<ResultControl> control = line ? d.l_control : d.p_control;
        if (!control) continue;
        // A control missing from the form's list leaves the field empty.
        if (const std::string* text = text_of(texts, *control)) row[d.column] = *text;
    }
    // Written as a plain number here, because Output_L shows it as a sentence and Output_P not at
    // all.
    row[Column::B_DIST] = integer_text(results.cells.B_DIST);
    row[Column::INFO_CODES] = information_codes_field(results.INTSTR);
    return row;
}

ResultRow failed_row(std::string_view case_name, std::string_view reason) {
    ResultRow row;
    row[Column::CASE] = case_name;
    row[Column::STATUS] = kStatusFailed;
    row[Column::REASON] = reason;
    return row;
}

ResultRow stopped_row(std::string_view case_name, std::string_view reason) {
    ResultRow row = failed_row(case_name, reason);
    // Replaces the failed status that failed_row has just set; case and reason stay.
    row[Column::STATUS] = kStatusStopped;
    return row;
}

// Works on its own copy of the row, so a caller that passes an lvalue keeps the unconverted texts.
ResultRow finished_row(ResultRow row, std::string_view relative) {
    row[Column::RELATIVE_PATH] = relative;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        const Column column{c};
        if (column != Column::CASE && column != Column::RELATIVE_PATH) {
            row.values[c] = output_text(row.values[c]);
        }
    }
    return row;
}

std::vector<std::string> header_fields() {
    std::vector<std::string> out;
    for (const ColumnDefinition& d : kColumns) out.emplace_back(d.name);
    return out;
}

std::vector<std::string> row_fields(const ResultRow& row) {
    return {row.values.begin(), row.values.end()};
}

std::string header_line() { return csv_line(header_fields()); }

std::string row_line(const ResultRow& row) { return csv_line(row_fields(row)); }

}  // namespace fsf
