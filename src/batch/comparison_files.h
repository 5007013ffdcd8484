// The files a batch writes beside its results: a comparison's differences as
// CSV, and the report page. Each is opened before any case runs, so that an
// unusable name is refused at once, and each replaces its target in one step
// at the end, as the results file does.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "differences.h"
#include "outcome.h"
#include "replace_file.h"
#include "report_page.h"

namespace fsf::batch {

class ComparisonFiles {
  public:
    // A differences file named "-" means the standard output. A failure's
    // reason names the file that cannot be written.
    static Outcome<ComparisonFiles> open(const std::optional<std::filesystem::path>& differences,
                                         const std::optional<std::filesystem::path>& report);

    bool differences_on_standard_output() const { return differences_on_out_; }

    // Writes the differences and the page (dated now) into their files. A
    // failure's reason names the file.
    Outcome<> complete(ReportSubject& subject);

  private:
    struct Target {
        std::filesystem::path name;
        platform::FileReplacement file;
    };
    std::optional<Target> differences_, report_;
    bool differences_on_out_ = false;
};

// Formats a time as "2026-12-30 16:05:00 UTC".
std::string utc_time_text(std::time_t when);

}  // namespace fsf::batch
