/*
 * Writes fields and lines as comma-separated values and reads such text back into records.
 * csv_line quotes through csv_field, and parse_csv undoes that quoting, so written fields come
 * back unchanged.
 */
#include "csv.h"

namespace fsf::batch {

std::string csv_field(std::string_view text) {
    bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char ch : text) {
        // A quote is doubled by adding one before it: a"b becomes "a""b".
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

std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                // An unclosed quote discards the records already read as well, so a caller never
                // gets part of a text.
                if (i >= n) return std::nullopt;
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        }
        // Unquoted text, or whatever follows a closing quote up to the separator.
        while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
        record.push_back(std::move(field));
        field.clear();
        if (i < n && text[i] == ',') {
            ++i;
            // A comma at the very end is followed by one more, empty field, which the loop would
            // no longer reach: "a," gives "a" and "".
            if (i == n) record.emplace_back();
            continue;
        }
        // CR LF counts as one line end, and a CR alone ends the record too. An empty line gives a
        // record with one empty field.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        records.push_back(std::move(record));
        record.clear();
    }
    // Keeps a last record that ends in a comma without a line end.
    if (!record.empty()) records.push_back(std::move(record));
    return records;
}

}  // namespace fsf::batch
