/*
 * Reads the text of a results file back into rows and matches them to the cases of a run.
 * rows_from_csv looks columns up by name and refuses a file that is cut short, whereas
 * rows_to_resume insists on the full header and drops an unfinished last row. Both discard blank
 * records before they take the first one left as the header. finished_rows_at_cases works on rows
 * already read and pairs them with cases by name and occurrence. Failures come back as a Failure
 * with a text that can name the line.
 */
#include "results_file.h"

#include <algorithm>
#include <map>

#include "csv.h"

namespace fsf::batch {

namespace {

std::string line_text(std::size_t line) { return "line " + std::to_string(line); }

// Drops blank lines, which carry no rows.
void drop_blank_records(std::vector<CsvRecord>& records) {
    std::erase_if(records, [](const CsvRecord& f) {
        return f.fields.empty() || (f.fields.size() == 1 && f.fields[0].empty());
    });
}

}  // namespace

Outcome<std::vector<ResultRow>> rows_from_csv(std::string_view text) {
    CsvRecords read = read_csv_records(text);
    if (read.open_quote_line) {
        return Failure{line_text(*read.open_quote_line) + ": a quoted field is not closed"};
    }
    auto& r = read.records;
    drop_blank_records(r);
    if (r.empty()) return Failure{"the file is empty"};

    const std::vector<std::string>& header = r[0].fields;
    // Maps each known column to its index in this file. A column that stays unset here keeps its
    // default empty text in the rows.
    std::array<std::optional<std::size_t>, kColumnCount> where;
    for (std::size_t i = 0; i < header.size(); ++i) {
        for (const ColumnDefinition& d : column_definitions()) {
            if (header[i] == d.name) where[static_cast<std::size_t>(d.column)] = i;
        }
    }
    if (!where[static_cast<std::size_t>(Column::CASE)] ||
        !where[static_cast<std::size_t>(Column::STATUS)]) {
        return Failure{"the first line names no \"case\" and \"status\" columns"};
    }
    std::vector<ResultRow> rows;
    for (std::size_t k = 1; k < r.size(); ++k) {
        const CsvRecord& record = r[k];
        if (!record.ended) {
            return Failure{line_text(record.line) + " is cut short: no line end follows it"};
        }
        // Fields are fetched below by header position, so a shorter record would be read past its
        // end without this test.
        if (record.fields.size() != header.size()) {
            return Failure{line_text(record.line) + " holds " +
                           std::to_string(record.fields.size()) +
                           " fields where the first line names " + std::to_string(header.size())};
        }
        ResultRow row;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (where[c]) row.values[c] = record.fields[*where[c]];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Outcome<std::vector<ResultRow>> rows_to_resume(std::string_view text) {
    CsvRecords read = read_csv_records(text);
    auto& r = read.records;
    // A record left open by an unclosed quote is not among the records; one
    // without its line break can only be the last.
    if (!r.empty() && !r.back().ended) r.pop_back();
    drop_blank_records(r);
    if (r.empty()) return Failure{"the file is empty"};
    const std::vector<std::string> header = header_fields();
    // Compares the whole list of names, since the rows are then copied by position with no lookup.
    if (r[0].fields != header) {
        return Failure{"the first line is not the line of column names that it writes"};
    }
    std::vector<ResultRow> rows;
    for (std::size_t k = 1; k < r.size(); ++k) {
        const CsvRecord& record = r[k];
        if (record.fields.size() != kColumnCount) {
            return Failure{line_text(record.line) + " holds " +
                           std::to_string(record.fields.size()) +
                           " fields where the first line names " + std::to_string(kColumnCount)};
        }
        ResultRow row;
        std::copy(record.fields.begin(), record.fields.end(), row.values.begin());
        // An unknown status is refused here because finished_rows_at_cases takes whatever is not
        // stopped as finished.
        if (!row.ran() && !row.failed() && !row.stopped()) {
            return Failure{line_text(record.line) + " has the status \"" + row[Column::STATUS] +
                           "\", which is none of \"ok\", \"failed\" and \"stopped\""};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Outcome<std::vector<std::optional<ResultRow>>> finished_rows_at_cases(
    const std::vector<ResultRow>& rows, const std::vector<std::string>& cases) {
    std::map<std::string, std::vector<std::size_t>> places;
    // Repeated names keep their indexes in ascending order, which pairs the n-th row with the n-th
    // case.
    for (std::size_t i = 0; i < cases.size(); ++i) places[cases[i]].push_back(i);
    std::map<std::string, std::size_t> taken;
    std::vector<std::optional<ResultRow>> out(cases.size());
    std::vector<std::string> strangers;
    for (const ResultRow& row : rows) {
        const std::string& name = row[Column::CASE];
        // The count goes up for stopped rows too. If the cases are a, a and the rows are a stopped
        // and a ok, index 0 stays empty and index 1 gets the finished row.
        const std::size_t n = taken[name]++;
        auto it = places.find(name);
        // Surplus rows count as strangers too: two rows named a for a single case a fail the whole
        // match.
        if (it == places.end() || n >= it->second.size()) {
            // Each name is listed once, however many rows carry it.
            if (std::find(strangers.begin(), strangers.end(), name) == strangers.end()) {
                strangers.push_back(name);
            }
            continue;
        }
        if (!row.stopped()) out[it->second[n]] = row;
    }
    if (strangers.empty()) return out;
    // Name only a few cases; a file from another run would otherwise list
    // every one of them.
    constexpr std::size_t kNamed = 5;
    std::string text;
    for (std::size_t i = 0; i < strangers.size() && i < kNamed; ++i) {
        text += (i ? ", " : "") + strangers[i];
    }
    if (strangers.size() > kNamed) {
        text += " and " + std::to_string(strangers.size() - kNamed) + " more";
    }
    const char* what = strangers.size() == 1 ? "it names a case that is not among the inputs: "
                                             : "it names cases that are not among the inputs: ";
    return Failure{what + text};
}

}  // namespace fsf::batch
