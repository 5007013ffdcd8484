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

std::optional<double> number(const std::string& text) {
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || text.empty()) return std::nullopt;
    return value;
}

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

std::string error_text(const std::string& value) {
    std::string sentence;
    if (auto n = number(value)) {
        Interface_to_ZIVIZ_O6_DLL::Error_Message(static_cast<std::int32_t>(*n), sentence);
    }
    if (sentence.empty() || sentence == " ") return value;
    return value + " (" + output_text(sentence) + ")";
}

std::string info_text(std::int32_t code) {
    std::string text;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(code, text);
    return text == " " ? std::string() : " (" + output_text(text) + ")";
}

// Whether two numbers of a column differ: by more than the tolerance, or
// where one is no finite number. NaN is never beyond a tolerance, so a
// field strength that became NaN would otherwise pass unseen.
bool numbers_differ(double x, double y, double tolerance) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) != std::isnan(y);
    if (std::isinf(x) || std::isinf(y)) return x != y;
    // Texts of two decimals differ by binary fractions that are not quite
    // their decimal step; a change of exactly the tolerance is within it.
    return std::fabs(y - x) > tolerance + 1e-9;
}

void compare_rows(const ResultRow& was, const ResultRow& is, double tolerance,
                  std::vector<std::string>& out) {
    if (was[Column::STATUS] != is[Column::STATUS] || was[Column::REASON] != is[Column::REASON]) {
        auto state = [](const ResultRow& r) {
            if (r.ran()) return std::string(kStatusOk);
            if (r.failed()) return "failed: " + r[Column::REASON];
            return r[Column::STATUS];
        };
        out.push_back("was " + state(was) + "; now " + state(is));
        return;
    }
    if (!was.ran()) return;  // both failed alike: nothing else to compare
    if (was[Column::ERR_VALUE] != is[Column::ERR_VALUE]) {
        out.push_back("error value " + error_text(was[Column::ERR_VALUE]) + " -> " +
                      error_text(is[Column::ERR_VALUE]));
    }
    for (const ColumnDefinition& d : column_definitions()) {
        switch (d.column) {
            case Column::CASE:
            case Column::STATUS:
            case Column::REASON:
            case Column::ERR_VALUE:
            case Column::ERR_LONG:
            case Column::VERSION_NO:
            case Column::INFO_CODES:
            case Column::RELATIVE_PATH:
                continue;
            default:
                break;
        }
        const std::string& a = was[d.column];
        const std::string& b = is[d.column];
        if (d.number) {
            auto x = number(a), y = number(b);
            if (x && y) {
                if (numbers_differ(*x, *y, tolerance)) {
                    std::string line = std::string(d.name) + " " + a + " -> " + b;
                    if (std::isfinite(*x) && std::isfinite(*y)) {
                        line +=
                            " (moved by " + picture_formatted(std::fabs(*y - *x), "###0.000") + ")";
                    }
                    out.push_back(std::move(line));
                }
                continue;
            }
        }
        if (a != b) out.push_back(std::string(d.name) + " " + shown(a) + " -> " + shown(b));
    }
    std::set<std::int32_t> before = codes_of(was[Column::INFO_CODES]);
    std::set<std::int32_t> after = codes_of(is[Column::INFO_CODES]);
    for (std::int32_t code : after) {
        if (!before.count(code)) {
            out.push_back("flag " + std::to_string(code) + " appeared" + info_text(code));
        }
    }
    for (std::int32_t code : before) {
        if (!after.count(code)) {
            out.push_back("flag " + std::to_string(code) + " went" + info_text(code));
        }
    }
}

}  // namespace

std::string match_name(const ResultRow& row, bool by_relative_path) {
    if (by_relative_path) return row[Column::RELATIVE_PATH];
    std::string plain =
        std::filesystem::path(row[Column::CASE]).lexically_normal().generic_string();
    while (plain.starts_with("./")) plain.erase(0, 2);
    return plain;
}

std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current, double tolerance) {
    // A baseline of this program names every case's relative path; one of
    // before leaves that column empty.
    const bool by_relative =
        !baseline.empty() && std::all_of(baseline.begin(), baseline.end(), [](const ResultRow& r) {
            return !r[Column::RELATIVE_PATH].empty();
        });
    std::map<std::string, std::vector<const ResultRow*>> earlier;
    for (const ResultRow& r : baseline) earlier[match_name(r, by_relative)].push_back(&r);
    std::map<std::string, std::size_t> used;

    std::vector<Difference> out;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const ResultRow& is = current[i];
        const std::string key = match_name(is, by_relative);
        std::size_t n = used[key]++;
        auto it = earlier.find(key);
        if (it == earlier.end() || n >= it->second.size()) {
            out.push_back({is[Column::CASE], "not in the baseline", i});
            continue;
        }
        std::vector<std::string> what;
        compare_rows(*it->second[n], is, tolerance, what);
        for (std::string& w : what) out.push_back({is[Column::CASE], std::move(w), i});
    }
    std::map<std::string, std::size_t> seen;
    for (const ResultRow& was : baseline) {
        const std::string key = match_name(was, by_relative);
        if (seen[key]++ >= used[key]) {
            out.push_back({was[Column::CASE], "in the baseline only", std::nullopt});
        }
    }
    return out;
}

std::size_t differing_cases(const std::vector<Difference>& differences) {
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
        out += d.case_name + ": " + d.what + "\n";
        if (!d.run_index) ++baseline_only;
    }
    if (differences.empty()) {
        return out + "No differences in " + std::to_string(cases) + " cases.\n";
    }
    out += std::to_string(differing_cases(differences)) + " of " + std::to_string(cases) +
           " cases differ";
    if (baseline_only == 1) out += "; 1 case is in the baseline only";
    if (baseline_only > 1)
        out += "; " + std::to_string(baseline_only) + " cases are in the baseline only";
    return out + ".\n";
}

}  // namespace fsf::batch
