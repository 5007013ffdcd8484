// What the report knows of cases that were made from a template: the
// manifest `cases.csv` that making them writes beside them names each case's
// file, the values varied for it and where its receiver lies. The report
// draws such cases against what was varied.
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
    // The varied columns and their values as the manifest gives them.
    std::vector<std::pair<std::string, std::string>> varied;
    std::optional<double> longitude, latitude, distance_km, bearing_deg;

    // The text of a varied column; empty where it is not one of this case.
    std::string value(std::string_view column) const;
};

struct MadeCases {
    // Every varied column of the manifests found, in their order.
    std::vector<std::string> varied;
    // One per case file: its row of a manifest, if one names it.
    std::vector<std::optional<MadeCase>> of_case;
    // The manifests that could not be read, each with the reason.
    std::vector<std::string> problems;

    bool any() const;
};

// A manifest's cell as a number: a finite decimal with nothing else in the
// cell; nothing otherwise.
std::optional<double> manifest_number(const std::string& text);

// The manifests in the directories of the case files, each row matched to
// the case whose file it names.
MadeCases made_cases(const std::vector<std::filesystem::path>& case_files);

// The rows of one manifest's text, each with its case file in `directory`;
// or why the text is no manifest.
struct ManifestRows {
    std::vector<std::string> varied;
    std::vector<std::pair<std::filesystem::path, MadeCase>> rows;
};
Outcome<ManifestRows> manifest_rows(std::string_view text, const std::filesystem::path& directory);

// The address of a case file as a link of a page in `page_directory`, which
// is absolute and canonical (worked out once for every case of a page):
// relative where it can be, every byte but letters, digits and -._~/
// percent-encoded.
std::string case_link(const std::filesystem::path& case_file,
                      const std::filesystem::path& page_directory);

}  // namespace fsf::batch
