// What the report knows about cases made from a template. The manifest
// `cases.csv`, written beside them when they are made, names each case's
// file, the values varied for it and its receiver's position. The report
// plots such cases against the varied values.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_manifest.h"
#include "outcome.h"

namespace fsf::batch {

struct MadeCase {
    // The varied columns and their values, as given by the manifest.
    std::vector<std::pair<std::string, std::string>> varied;
    std::optional<double> longitude, latitude, distance_km, bearing_deg;

    // The value of a varied column; empty if this case does not vary it.
    std::string value(std::string_view column) const;
};

struct MadeCases {
    // Every varied column in the manifests found, in their order.
    std::vector<std::string> varied;
    // For each case file, its manifest row, if a manifest names it.
    std::vector<std::optional<MadeCase>> of_case;
    // Manifests that could not be read, each with the reason.
    std::vector<std::string> problems;

    bool any() const;
};

// A manifest cell as a number, if it holds a finite decimal and nothing else.
std::optional<double> manifest_number(const std::string& text);

// Reads the manifests in the case files' directories and matches each row to
// the case whose file it names.
MadeCases made_cases(const std::vector<std::filesystem::path>& case_files);

// The rows of one manifest's text, each with its case file in `directory`,
// or the reason the text is not a manifest.
struct ManifestRows {
    std::vector<std::string> varied;
    std::vector<std::pair<std::filesystem::path, MadeCase>> rows;
};
Outcome<ManifestRows> manifest_rows(std::string_view text, const std::filesystem::path& directory);

// The link to a case file from a page in `page_directory`, which must be
// absolute and canonical (worked out once for all the page's cases). The link
// is relative where possible, with every byte except letters, digits and
// -._~/ percent-encoded.
std::string case_link(const std::filesystem::path& case_file,
                      const std::filesystem::path& page_directory);

}  // namespace fsf::batch
