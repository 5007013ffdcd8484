#include "case_manifest.h"

#include <fstream>

#include "csv.h"

namespace fsf::batch {

std::vector<std::string> manifest_columns(const std::vector<std::string>& varied) {
    std::vector<std::string> names{std::string(kManifestFileColumn)};
    names.insert(names.end(), varied.begin(), varied.end());
    for (std::string_view place : kManifestPlaceColumns) names.emplace_back(place);
    return names;
}

bool is_manifest_columns(const std::vector<std::string>& names) {
    constexpr std::size_t places = std::size(kManifestPlaceColumns);
    if (names.size() < 1 + places || names.front() != kManifestFileColumn) return false;
    for (std::size_t i = 0; i < places; ++i) {
        if (names[names.size() - places + i] != kManifestPlaceColumns[i]) return false;
    }
    return true;
}

bool is_manifest_header(std::string_view line) {
    auto records = parse_csv(line);
    return records && records->size() == 1 && is_manifest_columns(records->front());
}

bool is_case_manifest(const std::filesystem::path& file) {
    if (file.filename() != kManifestName) return false;
    // A header is a line of names, so anything longer than this is not a
    // header, and a huge file need not be read to find out.
    constexpr std::size_t kLongestHeader = 64 * 1024;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (char ch; line.size() <= kLongestHeader && in.get(ch) && ch != '\n';) line += ch;
    if (line.size() > kLongestHeader) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return is_manifest_header(line);
}

}  // namespace fsf::batch
