/*
 * Turns the results of one case into a row of texts, and reads such rows back from CSV text. The
 * table kColumns serves both directions: row_for_results takes each column's text from the control
 * it names, header_fields writes the names, and the readers compare a file's header with them.
 * rows_from_csv accepts columns that are missing or in another order, while rows_to_resume demands
 * the exact header. finished_rows_at_cases then places rows among the cases of a run by name. The
 * readers return either their result or a failure text.
 */
#include "result_row.h"

#include <algorithm>
#include <map>
#include <optional>

#include "csv.h"
#include "result_texts.h"
#include "text_operations.h"

namespace fsf::batch {

namespace {

// A control name can feed different columns in the two forms: FS_TXT fills FS from Output_P but
// FS_LINE from Output_L. A column whose control names are both empty is passed over by the loop in
// row_for_results and has to be set separately, as B_DIST and INFO_CODES are.
constexpr std::array<ColumnDefinition, kColumnCount> kColumns{{
    {Column::CASE, "case", "", "", false},
    {Column::STATUS, "status", "", "", false},
    {Column::REASON, "reason", "", "", false},
    {Column::CMODE, "CMODE", "Cmode_TXT", "Cmode_TXT", false},
    {Column::B_DIST, "B_DIST", "", "", false},
    {Column::ERR_VALUE, "ERR_VALUE", "Error_TXT", "Error_TXT", false},
    {Column::ERR_LONG, "ERR_LONG", "ERR_Long_TXT", "ERR_Long_TXT", false},
    {Column::VERSION_NO, "VERSION_NO", "Version_TXT", "Version_TXT", false},
    {Column::FS, "FS", "FS_TXT", "", true},
    {Column::PERMFS, "PERMFS", "PERMFS_TXT", "PERMFS_TXT", true},
    {Column::PROTM, "PROTM", "PROTM_TXT", "PROTM_TXT", true},
    {Column::PRT, "PRT", "PRT_TXT", "", true},
    {Column::D_TXRX, "D_TXRX", "D_TXT", "", true},
    {Column::FS_LINE, "FS_LINE", "", "FS_TXT", true},
    {Column::BORDIS, "BORDIS", "", "BORDIS_TXT", true},
    {Column::BORDIR, "BORDIR", "", "BORDIR_TXT", true},
    {Column::H_TX_TDB, "H_TX_TDB", "", "H_TX_TDB", true},
    {Column::HEFF, "HEFF", "", "HEFF_TXT", true},
    {Column::DH, "DH", "", "DH_TXT", true},
    {Column::CDH, "CDH", "", "CDH_TXT", true},
    {Column::TX_CALC, "TX_CALC", "TX_N_TXT", "TX_N_TXT", false},
    {Column::RX_CALC, "RX_CALC", "RX_N_TXT", "", false},
    {Column::LINE_POINT, "LINE_POINT", "", "BORCOO_TXT", false},
    {Column::INFO_CODES, "INFO_CODES", "", "", false},
    {Column::RELATIVE_PATH, "relative", "", "", false},
}};

// Rows are indexed by the enum value, but the header is written in table order, so an entry out of
// place would put a name above another column's values. The static_assert below turns that into a
// build error.
constexpr bool columns_in_order() {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (static_cast<std::size_t>(kColumns[i].column) != i) return false;
    }
    return true;
}
static_assert(columns_in_order());

}  // namespace

const std::array<ColumnDefinition, kColumnCount>& column_definitions() { return kColumns; }

ResultRow row_for_results(std::string_view case_name, const CalculationResults& results) {
    // The mode as the library left it chooses the form, as after the run.
    const bool line = results.cells.CMODE < 0;
    std::string ERR_LONG;
    const ControlTexts texts =
        line ? output_l_texts(results, ERR_LONG) : output_p_texts(results, ERR_LONG);
    const std::map<std::string, std::string> by_control(texts.begin(), texts.end());

    ResultRow row;
    row[Column::CASE] = case_name;
    row[Column::STATUS] = kStatusOk;
    for (const ColumnDefinition& d : kColumns) {
        std::string_view control = line ? d.l_control : d.p_control;
        if (control.empty()) continue;
        auto it = by_control.find(std::string(control));
        // A control that the form's texts do not contain leaves its column empty rather than
        // failing the row.
        if (it != by_control.end()) row[d.column] = it->second;
    }
    // Neither form has a control for B_DIST, so its text comes straight from the cells.
    row[Column::B_DIST] = integer_text(results.cells.B_DIST);
    // The codes share one field, separated by spaces: 4 and 17 become "4 17", and no codes leave
    // the field empty.
    std::string codes;
    for (std::int32_t code : information_codes(results.INTSTR)) {
        if (!codes.empty()) codes += ' ';
        codes += integer_text(code);
    }
    row[Column::INFO_CODES] = codes;
    return row;
}

// The calculated columns stay empty, yet row_fields still returns them, so a failed row has as
// many fields as the header.
ResultRow failed_row(std::string_view case_name, std::string_view reason) {
    ResultRow row;
    row[Column::CASE] = case_name;
    row[Column::STATUS] = kStatusFailed;
    row[Column::REASON] = reason;
    return row;
}

ResultRow stopped_row(std::string_view case_name, std::string_view reason) {
    ResultRow row = failed_row(case_name, reason);
    row[Column::STATUS] = kStatusStopped;
    return row;
}

std::vector<std::string> header_fields() {
    std::vector<std::string> out;
    for (const ColumnDefinition& d : kColumns) out.emplace_back(d.name);
    return out;
}

// The values come out in enum order, which the static_assert on kColumns guarantees to be the
// order of header_fields as well.
std::vector<std::string> row_fields(const ResultRow& row) {
    return {row.values.begin(), row.values.end()};
}

std::variant<std::vector<ResultRow>, std::string> rows_from_csv(std::string_view text) {
    CsvRecords read = read_csv_records(text);
    auto line_text = [](std::size_t line) { return "line " + std::to_string(line); };
    if (read.open_quote_line) {
        return line_text(*read.open_quote_line) + ": a quoted field is not closed";
    }
    auto& r = read.records;
    // Blank lines carry nothing.
    std::erase_if(r, [](const CsvRecord& f) {
        return f.fields.empty() || (f.fields.size() == 1 && f.fields[0].empty());
    });
    if (r.empty()) return std::string("the file is empty");

    const std::vector<std::string>& header = r[0].fields;
    // For each known column, its position in the file's header. The header "status,case" gives 1
    // for CASE and 0 for STATUS and leaves the rest unset. Unknown names are ignored, and of a
    // repeated name the last position counts.
    std::array<std::optional<std::size_t>, kColumnCount> where;
    for (std::size_t i = 0; i < header.size(); ++i) {
        for (const ColumnDefinition& d : kColumns) {
            if (header[i] == d.name) where[static_cast<std::size_t>(d.column)] = i;
        }
    }
    if (!where[static_cast<std::size_t>(Column::CASE)] ||
        !where[static_cast<std::size_t>(Column::STATUS)]) {
        return std::string("the first line names no \"case\" and \"status\" columns");
    }
    std::vector<ResultRow> rows;
    for (std::size_t k = 1; k < r.size(); ++k) {
        const CsvRecord& record = r[k];
        // Tested before the number of fields, so that a last row cut off midway is reported as cut
        // short and not as having too few fields.
        if (!record.ended) {
            return line_text(record.line) + " is cut short: no line end follows it";
        }
        if (record.fields.size() != header.size()) {
            return line_text(record.line) + " holds " + std::to_string(record.fields.size()) +
                   " fields where the first line names " + std::to_string(header.size());
        }
        ResultRow row;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (where[c]) row.values[c] = record.fields[*where[c]];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::variant<std::vector<ResultRow>, std::string> rows_to_resume(std::string_view text) {
    CsvRecords read = read_csv_records(text);
    auto& r = read.records;
    // The record that a quote left open is not among them; one without its
    // line end can only be the last.
    if (!r.empty() && !r.back().ended) r.pop_back();
    std::erase_if(r, [](const CsvRecord& f) {
        return f.fields.empty() || (f.fields.size() == 1 && f.fields[0].empty());
    });
    if (r.empty()) return std::string("the file is empty");
    const std::vector<std::string> header = header_fields();
    // The fields are copied by position below, so names, order and number must all match;
    // rows_from_csv can be more lenient because it looks positions up.
    if (r[0].fields != header) {
        return std::string("the first line is not the line of column names that it writes");
    }
    auto line_text = [](std::size_t line) { return "line " + std::to_string(line); };
    std::vector<ResultRow> rows;
    for (std::size_t k = 1; k < r.size(); ++k) {
        const CsvRecord& record = r[k];
        // The row's array has room for exactly kColumnCount texts, so this test must come before
        // the copy.
        if (record.fields.size() != kColumnCount) {
            return line_text(record.line) + " holds " + std::to_string(record.fields.size()) +
                   " fields where the first line names " + std::to_string(kColumnCount);
        }
        ResultRow row;
        std::copy(record.fields.begin(), record.fields.end(), row.values.begin());
        if (!row.ran() && !row.failed() && !row.stopped()) {
            return line_text(record.line) + " has the status \"" + row[Column::STATUS] +
                   "\", which is none of \"ok\", \"failed\" and \"stopped\"";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::variant<std::vector<std::optional<ResultRow>>, std::string> finished_rows_at_cases(
    const std::vector<ResultRow>& rows, const std::vector<std::string>& cases) {
    // Each name's indexes in run order: the cases a, b, a give a the places 0 and 2 and b the
    // place 1.
    std::map<std::string, std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < cases.size(); ++i) places[cases[i]].push_back(i);
    std::map<std::string, std::size_t> taken;
    std::vector<std::optional<ResultRow>> out(cases.size());
    std::vector<std::string> strangers;
    for (const ResultRow& row : rows) {
        const std::string& name = row[Column::CASE];
        // Counts the rows seen with this name before this one. With the places 0 and 2 for a, its
        // first row goes to 0, its second to 2, and a third has no place and makes a a stranger.
        const std::size_t n = taken[name]++;
        auto it = places.find(name);
        if (it == places.end() || n >= it->second.size()) {
            if (std::find(strangers.begin(), strangers.end(), name) == strangers.end()) {
                strangers.push_back(name);
            }
            continue;
        }
        // A stopped row has already used up its turn in the count, so a later row of the same name
        // still reaches its own case while this place stays empty.
        if (!row.stopped()) out[it->second[n]] = row;
    }
    if (strangers.empty()) return out;
    // A few names say enough; a file of another run would list them all.
    constexpr std::size_t kNamed = 5;
    std::string text;
    for (std::size_t i = 0; i < strangers.size() && i < kNamed; ++i) {
        text += (i ? ", " : "") + strangers[i];
    }
    // Seven strangers give the first five names followed by " and 2 more".
    if (strangers.size() > kNamed) {
        text += " and " + std::to_string(strangers.size() - kNamed) + " more";
    }
    return (strangers.size() == 1 ? "it names a case that is not among the inputs: "
                                  : "it names cases that are not among the inputs: ") +
           text;
}

}  // namespace fsf::batch
