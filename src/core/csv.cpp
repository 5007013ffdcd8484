/*
 * Writes and reads comma-separated text. On the way out, csv_line passes each field through
 * csv_field, which adds quotes where they are needed. On the way in, read_csv_records makes one
 * pass with a single index and a running line number, and parse_csv wraps it, keeping the fields
 * and dropping the line details.
 */
#include "csv.h"

namespace fsf {

std::string csv_field(std::string_view text) {
    bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_field(fields[i]);
    }
    out += '\n';
    return out;
}

CsvRecords read_csv_records(std::string_view text) {
    CsvRecords out;
    CsvRecord record;
    std::string field;
    std::size_t i = 0, line = 1;
    const std::size_t n = text.size();
    record.line = line;
    while (i < n) {
        if (text[i] == '"') {
            // Kept apart from `line`, which moves on when the quoted field spans several lines; an
            // unclosed quote is reported where it opened.
            const std::size_t quote_line = line;
            ++i;
            for (;;) {
                if (i >= n) {
                    // The field being read and the earlier fields of its record are dropped; the
                    // complete records before it stay in `out`.
                    out.open_quote_line = quote_line;
                    return out;
                }
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
        }
        // Unquoted text, or anything after a closing quote, up to the separator.
        while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
        // A blank line also gets here, and gives a record with one empty field.
        record.fields.push_back(std::move(field));
        field.clear();
        if (i < n && text[i] == ',') {
            ++i;
            // The outer loop ends here, so the empty field after a final comma is added now: "a,"
            // gives "a" and "".
            if (i == n) record.fields.emplace_back();
            continue;
        }
        if (i < n && text[i] == '\r') {
            ++i;
            record.ended = true;
        }
        if (i < n && text[i] == '\n') {
            ++i;
            record.ended = true;
        }
        out.records.push_back(std::move(record));
        record = CsvRecord{};
        record.line = ++line;
    }
    // Reached with fields only when the text ends in a comma; other records were stored inside the
    // loop.
    if (!record.fields.empty()) out.records.push_back(std::move(record));
    return out;
}

std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
    CsvRecords read = read_csv_records(text);
    if (read.open_quote_line) return std::nullopt;
    std::vector<std::vector<std::string>> records;
    for (CsvRecord& r : read.records) records.push_back(std::move(r.fields));
    return records;
}

}  // namespace fsf
