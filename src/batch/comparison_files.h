// The files a batch writes beside its results: the differences of a
// comparison as CSV and the report page. Each is opened before any case runs,
// so that a name that cannot serve is refused at once, and takes its place
// whole at the end, as the results file does.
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
    // A differences file of "-" is the standard output. The reason of a
    // failure names the file that cannot be written.
    static Outcome<ComparisonFiles> open(const std::optional<std::filesystem::path>& differences,
                                         const std::optional<std::filesystem::path>& report);

    bool differences_on_standard_output() const { return differences_on_out_; }

    // The differences into their file and the page into its, the page
    // dated now. The reason of a failure names the file.
    Outcome<> complete(ReportSubject& subject);

  private:
    struct Target {
        std::filesystem::path name;
        platform::FileReplacement file;
    };
    std::optional<Target> differences_, report_;
    bool differences_on_out_ = false;
};

// The time as "2026-12-30 16:05:00 UTC".
std::string utc_time_text(std::time_t when);

}  // namespace fsf::batch
