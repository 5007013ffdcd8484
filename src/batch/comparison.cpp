#include "comparison.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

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
    return value + " (" + sentence + ")";
}

std::string info_text(std::int32_t code) {
    std::string text;
    Interface_to_ZIVIZ_O6_DLL::Info_Message(code, text);
    return text == " " ? std::string() : " (" + text + ")";
}

void compare_rows(const ResultRow& was, const ResultRow& is, double tolerance,
                  std::vector<std::string>& out) {
    if (was[Column::STATUS] != is[Column::STATUS] || was[Column::REASON] != is[Column::REASON]) {
        auto state = [](const ResultRow& r) {
            return r.failed() ? "failed: " + r[Column::REASON] : std::string(kStatusOk);
        };
        out.push_back("was " + state(was) + "; now " + state(is));
        if (was.failed() || is.failed()) return;
    }
    if (was.failed()) return;  // both failed alike: nothing else to compare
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
                continue;
            default:
                break;
        }
        const std::string& a = was[d.column];
        const std::string& b = is[d.column];
        if (d.number) {
            auto x = number(a), y = number(b);
            if (x && y) {
                double moved = std::fabs(*y - *x);
                // Texts of two decimals differ by binary fractions that are not quite
                // their decimal step; a change of exactly the tolerance is within it.
                if (moved > tolerance + 1e-9) {
                    out.push_back(std::string(d.name) + " " + a + " -> " + b + " (moved by " +
                                  picture_formatted(moved, "###0.000") + ")");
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

std::vector<Difference> compare_runs(const std::vector<ResultRow>& baseline,
                                     const std::vector<ResultRow>& current, double tolerance) {
    std::map<std::string, std::vector<const ResultRow*>> earlier;
    for (const ResultRow& r : baseline) earlier[r[Column::CASE]].push_back(&r);
    std::map<std::string, std::size_t> used;

    std::vector<Difference> out;
    for (const ResultRow& is : current) {
        const std::string& name = is[Column::CASE];
        std::size_t n = used[name]++;
        auto it = earlier.find(name);
        if (it == earlier.end() || n >= it->second.size()) {
            out.push_back({name, "not in the baseline"});
            continue;
        }
        std::vector<std::string> what;
        compare_rows(*it->second[n], is, tolerance, what);
        for (std::string& w : what) out.push_back({name, std::move(w)});
    }
    std::map<std::string, std::size_t> seen;
    for (const ResultRow& was : baseline) {
        const std::string& name = was[Column::CASE];
        if (seen[name]++ >= used[name]) out.push_back({name, "in the baseline only"});
    }
    return out;
}

std::string comparison_report(const std::vector<Difference>& differences, std::size_t cases) {
    std::string out;
    std::set<std::string> differing;
    for (const Difference& d : differences) {
        out += d.case_name + ": " + d.what + "\n";
        differing.insert(d.case_name);
    }
    if (differences.empty()) {
        out += "No differences in " + std::to_string(cases) + " cases.\n";
    } else {
        out +=
            std::to_string(differing.size()) + " of " + std::to_string(cases) + " cases differ.\n";
    }
    return out;
}

}  // namespace fsf::batch
