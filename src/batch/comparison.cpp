/*
 * Pairs the rows of two batch runs, lists what differs within each pair and words that list for
 * the terminal. compare_runs drives it: pair_rows matches the rows by name, then a pair yields
 * either a one-run difference or a call to compare_rows, which checks the status first, then the
 * error value, the columns and the flags. A Found object carries the case's fields through these
 * calls and appends to one shared list, so a case's differences stay together, in pair order.
 * differing_cases and comparison_report work from the finished list.
 */
#include "comparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "output_text.h"
#include "result_messages.h"
#include "text_operations.h"

namespace fsf::batch {

namespace {

// The whole text must be the number: from_chars skips no leading blanks and the end check refuses
// anything left over, so "1.5 " gives nothing, while "nan" and "inf" are accepted. A value beyond
// the range of a double, such as "1e999", gives nothing too, and compare_column then compares it
// as text.
std::optional<double> number(const std::string& text) {
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || text.empty()) return std::nullopt;
    return value;
}

// Pieces that do not start with an integer are skipped, as is the empty piece between two adjacent
// blanks, and the set drops repeats: "3  17 x 3" gives {3, 17}.
std::set<std::int32_t> codes_of(const std::string& text) {
    std::set<std::int32_t> codes;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::int32_t code = 0;
        if (j > i && std::from_chars(text.data() + i, text.data() + j, code).ec == std::errc{}) {
            codes.insert(code);
        }
        i = j + 1;
    }
    return codes;
}

std::string shown(const std::string& text) { return text.empty() ? "(empty)" : text; }

// The value is returned bare when it is not a number, because the sentence then stays empty, and
// also when the lookup leaves it empty or a single blank.
std::string error_text(const std::string& value) {
    std::string sentence;
    if (auto n = number(value)) {
        Interface_to_ZIVIZ_O6_DLL::Error_Message(static_cast<std::int32_t>(*n), sentence);
    }
    if (sentence.empty() || sentence == " ") return value;
    return value + " (" + output_text(sentence) + ")";
}

// The result brings its own leading blank, so callers can append it directly; a code whose text is
// a single blank adds nothing.
std::string info_text(std::int32_t code) {
    std::string text;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(code, text);
    return text == " " ? std::string() : " (" + output_text(text) + ")";
}

// Whether two values of a column differ: by more than the tolerance, or
// because one is not a finite number. The second test matters because NaN is
// never beyond a tolerance, so a field strength that became NaN would
// otherwise go unnoticed.
bool numbers_differ(double x, double y, double tolerance) {
    // NaN in both runs counts as no change.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) != std::isnan(y);
    // Infinities are compared directly, since Inf - Inf is NaN and would pass as within the
    // tolerance. Inf to Inf is no change; Inf to -Inf, or to a finite number, is one.
    if (std::isinf(x) || std::isinf(y)) return x != y;
    // Values written with two decimals differ by binary fractions that are
    // not exactly their decimal step; the allowance keeps a change of exactly
    // the tolerance within it.
    return std::fabs(y - x) > tolerance + 1e-9;
}

// Adds a case's differences to the list. Each one carries its case's fields
// (name, indexes in the runs, path, mode) plus what differs.
class Found {
  public:
    // Both arguments are kept as references, so the list and the case's fields must outlive this
    // object.
    Found(std::vector<Difference>& out, const Difference& of_case) : out_(out), case_(of_case) {}
    void add(DifferenceKind kind, std::string what, std::string column, std::string old_value,
             std::string new_value, std::optional<double> moved_by = std::nullopt) {
        // Each difference starts as a copy of the case's fields, so one case can add several
        // without them affecting each other.
        Difference d = case_;
        d.kind = kind;
        d.what = std::move(what);
        d.column = std::move(column);
        d.old_value = std::move(old_value);
        d.new_value = std::move(new_value);
        d.moved_by = moved_by;
        out_.push_back(std::move(d));
    }

  private:
    std::vector<Difference>& out_;
    const Difference& case_;
};

std::string state(const ResultRow& r) {
    if (r.ran()) return std::string(kStatusOk);
    // The reason is part of the text because two failed rows can share a status and differ in the
    // reason alone.
    if (r.failed()) return "failed: " + r[Column::REASON];
    return r[Column::STATUS];
}

// Whether a column is compared value by value. Excluded are the case names;
// the status, error value and flags, which are compared separately; and what
// a new build changes anyway, namely its version number and the error text.
bool compared_by_value(Column column) {
    switch (column) {
        case Column::CASE:
        case Column::STATUS:
        case Column::REASON:
        case Column::ERR_VALUE:
        case Column::ERR_LONG:
        case Column::VERSION_NO:
        case Column::INFO_CODES:
        case Column::RELATIVE_PATH:
            return false;
        // A column missing from the list above is compared, so a newly defined one takes part
        // without a change here.
        default:
            return true;
    }
}

// Compares one column of two rows whose cases both ran: a number that moved
// beyond its tolerance, or any other value that changed.
void compare_column(const ColumnDefinition& d, const ResultRow& was, const ResultRow& is,
                    const Tolerances& tolerances, Found& found) {
    const std::string& a = was[d.column];
    const std::string& b = is[d.column];
    const std::string name(d.name);
    if (d.number) {
        auto x = number(a), y = number(b);
        if (x && y) {
            // Numbers within the tolerance end the comparison here even if their texts differ, as
            // "1.5" and "1.50" do.
            if (!numbers_differ(*x, *y, tolerances.of(name))) return;
            std::string line = name + " " + a + " -> " + b;
            // The order of the tests matters: the new value is classified first, so NaN to Inf is
            // became_infinite. By the third test the new value is known to be finite, and a
            // non-finite old one means became_finite.
            DifferenceKind kind = std::isnan(*y)       ? DifferenceKind::became_nan
                                  : std::isinf(*y)     ? DifferenceKind::became_infinite
                                  : !std::isfinite(*x) ? DifferenceKind::became_finite
                                                       : DifferenceKind::number_moved;
            // The move is set only for two finite numbers, as a difference involving NaN or an
            // infinity says nothing. It keeps its sign, while the sentence shows the size: 53.10
            // to 52.46 stores about -0.64 and reads "moved by 0.640".
            std::optional<double> moved;
            if (std::isfinite(*x) && std::isfinite(*y)) {
                moved = *y - *x;
                line += " (moved by " + picture_formatted(std::fabs(*y - *x), "###0.000") + ")";
            }
            found.add(kind, std::move(line), name, a, b, moved);
            return;
        }
    }
    // Reached by text columns, and by numeric ones where at least one side is not a number, for
    // example a value that became empty.
    if (a != b) {
        found.add(DifferenceKind::value_changed, name + " " + shown(a) + " -> " + shown(b), name, a,
                  b);
    }
}

// Reports the information flags that appeared, then those that disappeared.
void compare_flags(const ResultRow& was, const ResultRow& is, Found& found) {
    std::set<std::int32_t> before = codes_of(was[Column::INFO_CODES]);
    std::set<std::int32_t> after = codes_of(is[Column::INFO_CODES]);
    // Sets iterate in ascending order, so the output is stable whatever order the rows list their
    // codes in. With {3, 17} before and {17, 20} after, 20 is reported as appeared, then 3 as
    // went.
    for (std::int32_t code : after) {
        if (!before.count(code)) {
            found.add(DifferenceKind::flag_appeared,
                      "flag " + std::to_string(code) + " appeared" + info_text(code), "INFO_CODES",
                      "", std::to_string(code));
        }
    }
    for (std::int32_t code : before) {
        if (!after.count(code)) {
            found.add(DifferenceKind::flag_went,
                      "flag " + std::to_string(code) + " went" + info_text(code), "INFO_CODES",
                      std::to_string(code), "");
        }
    }
}

void compare_rows(const ResultRow& was, const ResultRow& is, const Tolerances& tolerances,
                  Found& found) {
    if (was[Column::STATUS] != is[Column::STATUS] || was[Column::REASON] != is[Column::REASON]) {
        found.add(DifferenceKind::status_changed, "was " + state(was) + "; now " + state(is),
                  "status", state(was), state(is));
        // A changed status or reason is the case's sole difference; going on would add an entry
        // for each column that one of the rows may not have filled.
        return;
    }
    if (!was.ran()) return;  // both failed the same way: nothing else to compare
    if (was[Column::ERR_VALUE] != is[Column::ERR_VALUE]) {
        found.add(DifferenceKind::error_changed,
                  "error value " + error_text(was[Column::ERR_VALUE]) + " -> " +
                      error_text(is[Column::ERR_VALUE]),
                  "ERR_VALUE", was[Column::ERR_VALUE], is[Column::ERR_VALUE]);
    }
    for (const ColumnDefinition& d : column_definitions()) {
        if (compared_by_value(d.column)) compare_column(d, was, is, tolerances, found);
    }
    compare_flags(was, is, found);
}

// A baseline written by this version gives every case's relative path; one
// written before that column existed leaves it empty.
bool by_relative_path(const std::vector<ResultRow>& baseline) {
    // A single row without a path sends the whole comparison back to case paths, because both runs
    // must build their keys the same way to match. The empty test is needed since all_of is true
    // for an empty range.
    return !baseline.empty() &&
           std::all_of(baseline.begin(), baseline.end(),
                       [](const ResultRow& r) { return !r[Column::RELATIVE_PATH].empty(); });
}

}  // namespace

std::string_view kind_text(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::number_moved:
            return "number moved";
        case DifferenceKind::became_nan:
            return "became NaN";
        case DifferenceKind::became_infinite:
            return "became infinite";
        case DifferenceKind::became_finite:
            return "became finite";
        case DifferenceKind::value_changed:
            return "value changed";
        case DifferenceKind::status_changed:
            return "status changed";
        case DifferenceKind::error_changed:
            return "error changed";
        case DifferenceKind::flag_appeared:
            return "flag appeared";
        case DifferenceKind::flag_went:
            return "flag went";
        case DifferenceKind::only_in_one_run:
            return "only in one run";
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // warn when a new kind has no text.
    return {};
}

std::optional<double> column_number(const std::string& text) { return number(text); }

std::string match_name(const ResultRow& row, bool by_relative_path) {
    if (by_relative_path) return row[Column::RELATIVE_PATH];
    // The normalisation works on the text alone and does not touch the disk, so the case file need
    // not exist any more. generic_string gives forward slashes on each platform.
    std::string plain =
        std::filesystem::path(row[Column::CASE]).lexically_normal().generic_string();
    while (plain.starts_with("./")) plain.erase(0, 2);
    return plain;
}

std::vector<RowPair> pair_rows(const std::vector<ResultRow>& baseline,
                               const std::vector<ResultRow>& current) {
    const bool by_relative = by_relative_path(baseline);
    // Maps each name to its baseline rows in order, so the n-th use of a name can be looked up by
    // position.
    std::map<std::string, std::vector<std::size_t>> earlier;
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        earlier[match_name(baseline[i], by_relative)].push_back(i);
    }
    std::map<std::string, std::size_t> used;
    std::vector<RowPair> out;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const std::string key = match_name(current[i], by_relative);
        // Counts from zero how often this run has used the name so far. A name used more often
        // here than in the baseline leaves the extra rows without a counterpart.
        std::size_t n = used[key]++;
        auto it = earlier.find(key);
        if (it == earlier.end() || n >= it->second.size()) {
            out.push_back({std::nullopt, i});
        } else {
            out.push_back({it->second[n], i});
        }
    }
    // The second pass adds the baseline rows left over. With names a, a, b in the baseline and a,
    // c in this run, the first pass gives {0, 0} and {none, 1}; here the second a and the b follow
    // as {1, none} and {2, none}, because their position has reached the number of uses in this
    // run.
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        const std::string key = match_name(baseline[i], by_relative);
        if (seen[key]++ >= used[key]) out.push_back({i, std::nullopt});
    }
    return out;
}

std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current,
                                     const Tolerances& tolerances) {
    std::vector<Difference> out;
    for (const RowPair& pair : pair_rows(baseline, current)) {
        // pair_rows sets at least one index in each pair, so the baseline index is present
        // whenever the current one is not.
        const ResultRow& named = pair.current ? current[*pair.current] : baseline[*pair.baseline];
        Difference of_case;
        of_case.case_name = named[Column::CASE];
        of_case.run_index = pair.current;
        of_case.baseline_index = pair.baseline;
        of_case.relative = named[Column::RELATIVE_PATH];
        of_case.mode = named[Column::CMODE];
        if (of_case.mode.empty() && pair.current && pair.baseline) {
            of_case.mode = baseline[*pair.baseline][Column::CMODE];
        }
        // Holds a reference to of_case, which therefore has to be declared before it in the same
        // iteration.
        Found found(out, of_case);
        if (!pair.baseline) {
            found.add(DifferenceKind::only_in_one_run, "not in the baseline", "", "", state(named));
        } else if (!pair.current) {
            found.add(DifferenceKind::only_in_one_run, "in the baseline only", "", state(named),
                      "");
        } else {
            compare_rows(baseline[*pair.baseline], current[*pair.current], tolerances, found);
        }
    }
    return out;
}

std::size_t differing_cases(const std::vector<Difference>& differences) {
    // Collecting indexes, not names, keeps two cases with the same name apart. Cases found in the
    // baseline alone have no run index and are not counted.
    std::set<std::size_t> differing;
    for (const Difference& d : differences) {
        if (d.run_index) differing.insert(*d.run_index);
    }
    return differing.size();
}

std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases) {
    std::string out;
    std::size_t baseline_only = 0;
    for (const Difference& d : differences) {
        out += terminal_text(d.case_name) + ": " + terminal_text(d.what) + "\n";
        // Counts differences, which equals counting cases: a case only in the baseline gets
        // exactly one entry from compare_runs.
        if (!d.run_index) ++baseline_only;
    }
    if (differences.empty()) {
        return out + "No differences in " + std::to_string(cases) + " cases.\n";
    }
    // Two differences in one case plus one baseline-only case, with 10 cases run, end in "1 of 10
    // cases differ; 1 case is in the baseline only."
    out += std::to_string(differing_cases(differences)) + " of " + std::to_string(cases) +
           " cases differ";
    if (baseline_only == 1) out += "; 1 case is in the baseline only";
    if (baseline_only > 1)
        out += "; " + std::to_string(baseline_only) + " cases are in the baseline only";
    return out + ".\n";
}

}  // namespace fsf::batch
