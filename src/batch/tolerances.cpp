/*
 * Turns tolerance texts into one value per numeric column, looks those values up and prints them
 * back. A single reading state is carried through all the texts, so a value repeated in a later
 * text is still noticed. Each text is cut at its commas, and every item is checked as a number
 * before its column is considered. A bad value or a repeat ends the reading at once, while unknown
 * column names are gathered and reported together at the end.
 */
#include "tolerances.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "result_row.h"

namespace fsf::batch {

namespace {

std::optional<double> tolerance_number(std::string_view text) {
    // The whole text must be consumed, so "0.1x", " 0.1" and "+0.1" are refused, while "1e-3" is
    // accepted. An empty text is refused too.
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // Reject NaN explicitly: it passes every comparison with a bound and
    // would hide every change.
    if (text.empty() || ec != std::errc{} || end != last || !std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::string shortest(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

double Tolerances::of(std::string_view column) const {
    // The match is exact. Parsed tolerances have upper-case keys, so "prt" would get the general
    // value here even when PRT has its own.
    auto it = by_column.find(column);
    return it == by_column.end() ? every : it->second;
}

std::string Tolerances::text() const {
    if (by_column.empty()) return shortest(every) + " for every column";
    std::string out;
    for (const auto& [column, value] : by_column) {
        out += (out.empty() ? "" : ", ") + column + " " + shortest(value);
    }
    return out + ", " + shortest(every) + " for the others";
}

std::vector<std::string> number_column_names() {
    std::vector<std::string> names;
    for (const ColumnDefinition& d : column_definitions()) {
        if (d.number) names.emplace_back(d.name);
    }
    return names;
}

namespace {

// The tolerances read so far, each with its value as typed. These are kept to
// refuse two cases: a second value for the same column would leave the user
// guessing which one counts, and two bare numbers in a row are, to much of
// Europe, one number with a decimal comma.
struct ToleranceReading {
    std::vector<std::string> known = number_column_names();
    Tolerances out;
    std::vector<std::string> unknown;
    // Unset until a bare number has been read, which tells a typed "0" from the default of 0.
    std::optional<std::string> every_text;
    std::map<std::string, std::string, std::less<>> column_texts;
};

// Reads a bare number: the tolerance for every column without a value of its
// own, wherever it appears among the items.
Outcome<> read_bare(ToleranceReading& r, const std::string& text, std::string_view value_text,
                    double value, bool after_bare) {
    // Tested before the general repeat below, which would also be true here and would hide the
    // decimal comma hint. A preceding bare number has already set every_text, so "1,5" suggests
    // "1.5".
    if (after_bare) {
        return Failure{"\"" + text +
                       "\" could be one number with a decimal comma: write decimals with a "
                       "point (" +
                       *r.every_text + "." + std::string(value_text) +
                       "), one bare number for every column and COLUMN=NUMBER for one column "
                       "(0.01,PRT=0.1)"};
    }
    if (r.every_text) {
        return Failure{"two tolerances for every column, \"" + *r.every_text + "\" and \"" +
                       std::string(value_text) +
                       "\": give one bare number, and COLUMN=NUMBER for one column "
                       "(0.01,PRT=0.1)"};
    }
    r.out.every = value;
    r.every_text = std::string(value_text);
    return {};
}

// Reads one --tolerance text, whose items are separated by commas.
Outcome<> read_tolerance_text(ToleranceReading& r, const std::string& text) {
    // Starts afresh with each text: "1" and "5" given separately are reported as two general
    // tolerances, not as a decimal comma.
    bool after_bare = false;
    // The bound includes text.size() so that an empty text, or the end of "0.1,", yields an empty
    // item and is refused as a number. After the last item start is size + 1, which ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string_view item = std::string_view(text).substr(start, comma - start);
        start = comma + 1;
        const std::size_t equals = item.find('=');
        const std::string_view value_text =
            equals == std::string_view::npos ? item : item.substr(equals + 1);
        const std::optional<double> value = tolerance_number(value_text);
        if (!value) {
            return Failure{"\"" + std::string(value_text) + "\" is not a number of 0 or more"};
        }
        if (equals == std::string_view::npos) {
            if (auto bare = read_bare(r, text, value_text, *value, after_bare); !bare) return bare;
            after_bare = true;
            continue;
        }
        after_bare = false;
        const std::string column = upper(item.substr(0, equals));
        if (std::find(r.known.begin(), r.known.end(), column) == r.known.end()) {
            // Kept as typed, so that the message shows the user's own spelling.
            r.unknown.push_back(std::string(item.substr(0, equals)));
            continue;
        }
        // Keys are upper-case, so "fs=0.1,FS=0.1" is refused as well, even though the values
        // agree.
        if (auto given = r.column_texts.find(column); given != r.column_texts.end()) {
            return Failure{"two tolerances for " + column + ", \"" + given->second + "\" and \"" +
                           std::string(value_text) + "\": give each column one"};
        }
        r.column_texts[column] = std::string(value_text);
        r.out.by_column[column] = *value;
    }
    return {};
}

}  // namespace

Outcome<Tolerances> tolerances_from_texts(const std::vector<std::string>& texts) {
    ToleranceReading r;
    for (const std::string& text : texts) {
        if (auto read = read_tolerance_text(r, text); !read) return read.failure();
    }
    if (!r.unknown.empty()) {
        return Failure{
            std::string(r.unknown.size() == 1 ? "no number column " : "no number columns ") +
            joined(r.unknown) + " (the number columns are " + joined(r.known) + ")"};
    }
    return r.out;
}

}  // namespace fsf::batch
