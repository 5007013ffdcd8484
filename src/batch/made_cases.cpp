/*
 * Matches case files to the rows of the manifests lying in their directories and builds links to
 * those files for a page. Data runs from made_cases, which reads each directory's manifest once,
 * through manifest_rows, which turns its text into rows, and back into of_case at the index of the
 * matching file. Paths meet only as key_of spells them, both when indexing the cases and when
 * looking up rows. A manifest that fails adds a problem and the other directories are still read.
 */
#include "made_cases.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "csv.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// A key that is the same however the file was spelled, so that a case given
// as ./cases/a.txt matches the manifest's a.txt in cases.
fs::path key_of(const fs::path& file) {
    // weakly_canonical resolves links in the part of the path that exists, so the file itself may
    // be missing. On an error the path is only made absolute and tidied as text.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(file, ec);
    return ec ? fs::absolute(file, ec).lexically_normal() : p;
}

}  // namespace

std::optional<double> manifest_number(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character it cannot use, so "12km" is caught by the end check.
    // It also accepts "inf" and "nan", which isfinite refuses. A blank cell gives no number.
    if (ec != std::errc{} || at != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string MadeCase::value(std::string_view column) const {
    for (const auto& [name, text] : varied) {
        if (name == column) return text;
    }
    // A cell left blank in the manifest gives the same result as a column this case lacks.
    return {};
}

bool MadeCases::any() const {
    // of_case has an entry for every case file, matched or not, so its size says nothing here.
    return std::any_of(of_case.begin(), of_case.end(), [](const auto& m) { return m.has_value(); });
}

Outcome<ManifestRows> manifest_rows(std::string_view text, const fs::path& directory) {
    auto records = parse_csv(text);
    if (!records) return Failure{"a quoted field is not closed"};
    if (records->empty()) return Failure{"it is empty"};
    const std::vector<std::string>& header = records->front();
    constexpr std::size_t places = std::size(kManifestPlaceColumns);
    if (!is_manifest_columns(header)) {
        return Failure{
            "its header is not file, the varied columns, rx_lon_deg, rx_lat_deg, "
            "distance_km, bearing_deg"};
    }
    ManifestRows out;
    out.varied.assign(header.begin() + 1, header.end() - places);
    for (std::size_t k = 1; k < records->size(); ++k) {
        const std::vector<std::string>& fields = (*records)[k];
        // This must come before the count check, which would otherwise refuse the whole manifest.
        if (fields.size() == 1 && fields.front().empty()) continue;  // a blank line
        if (fields.size() != header.size()) {
            return Failure{"its row " + std::to_string(k + 1) + " has " +
                           std::to_string(fields.size()) + " fields, the header " +
                           std::to_string(header.size())};
        }
        MadeCase made;
        for (std::size_t i = 0; i < out.varied.size(); ++i) {
            made.varied.emplace_back(out.varied[i], fields[1 + i]);
        }
        // The place columns are counted from the end because the number of varied ones differs.
        // With one varied column and four places a row has 6 fields, so tail is 2.
        const std::size_t tail = fields.size() - places;
        made.longitude = manifest_number(fields[tail]);
        made.latitude = manifest_number(fields[tail + 1]);
        made.distance_km = manifest_number(fields[tail + 2]);
        made.bearing_deg = manifest_number(fields[tail + 3]);
        out.rows.emplace_back(directory / fields.front(), std::move(made));
    }
    return out;
}

MadeCases made_cases(const std::vector<fs::path>& case_files) {
    MadeCases out;
    out.of_case.resize(case_files.size());
    std::map<fs::path, std::vector<std::size_t>> cases_of_directory;
    std::map<fs::path, std::size_t> case_of_file;
    for (std::size_t i = 0; i < case_files.size(); ++i) {
        if (case_files[i].empty()) continue;
        const fs::path key = key_of(case_files[i]);
        case_of_file.emplace(key, i);
        cases_of_directory[key.parent_path()].push_back(i);
    }
    std::set<std::string> known;
    for (const auto& [directory, cases] : cases_of_directory) {
        const fs::path manifest = directory / std::string(kManifestName);
        std::error_code ec;
        if (!fs::is_regular_file(manifest, ec)) continue;
        std::ifstream in(manifest, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // An empty file sets the fail bit of text, not of in, so it passes here and is left to
        // manifest_rows.
        if (!in) {
            out.problems.push_back(manifest.string() + ": it cannot be read");
            continue;
        }
        Outcome<ManifestRows> rows = manifest_rows(text.str(), directory);
        if (!rows) {
            out.problems.push_back(manifest.string() + ": " + reason_of(rows));
            continue;
        }
        for (const std::string& v : rows->varied) {
            // The set only filters repeats; the vector keeps the order of first appearance.
            if (known.insert(v).second) out.varied.push_back(v);
        }
        for (auto& [file, made] : rows->rows) {
            auto found = case_of_file.find(key_of(file));
            // Rows for files outside this batch are dropped, and a later row for the same file
            // replaces an earlier one.
            if (found != case_of_file.end()) out.of_case[found->second] = std::move(made);
        }
    }
    return out;
}

std::string case_link(const fs::path& case_file, const fs::path& page_directory) {
    const fs::path file = key_of(case_file);
    fs::path relative = file.lexically_relative(page_directory);
    const bool is_relative = page_directory.is_absolute() && !relative.empty();
    // A browser reads an address's bytes as UTF-8. On Windows the name is
    // converted to UTF-8; other systems give the name's bytes as they are.
    const std::u8string text = is_relative ? relative.generic_u8string() : file.generic_u8string();
    // "/a/b" already brings the third slash, while "C:/a" needs it added.
    std::string out = is_relative ? "" : (text.starts_with(u8"/") ? "file://" : "file:///");
    const char* digits = "0123456789ABCDEF";
    for (const char8_t byte : text) {
        const unsigned char ch = byte;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            // A colon stays only in a full address, as after a drive letter; in a relative link it
            // could be read as ending a scheme.
            out += static_cast<char>(ch);
        } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/' ||
                   (ch == ':' && !is_relative)) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            // The high half of the byte comes first: a space, 0x20, becomes "%20".
            out += digits[ch >> 4];
            out += digits[ch & 15];
        }
    }
    return out;
}

}  // namespace fsf::batch
