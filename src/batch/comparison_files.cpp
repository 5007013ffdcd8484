/*
 * Opens the differences file and the report under their chosen names and later fills them.
 * ComparisonFiles::open has to succeed first, since complete writes into the replacements it
 * holds. A name that was not given leaves its target empty, and complete skips it. Both steps pass
 * failures on as sentences that name the file.
 */
#include "comparison_files.h"

#include <ctime>
#include <variant>

#include "output_text.h"
#include "platform_text.h"

namespace fsf::batch {

namespace {

Outcome<platform::FileReplacement> opened(const std::filesystem::path& name,
                                          const std::string& what) {
    auto file = platform::FileReplacement::open(name, platform::Streams::allowed);
    if (!file) {
        return Failure{"the " + what + " " + path_text(name) +
                       " cannot be written: " + output_text(reason_of(file))};
    }
    return *std::move(file);
}

Outcome<> written(platform::FileReplacement& file, const std::filesystem::path& name,
                  const std::string& what, std::string_view text) {
    Outcome<> done = file.write(text);
    // A streaming target takes the text as it is written and has nothing to commit; for the others
    // the commit runs only after a successful write, so a partial text is not put in place.
    if (done && !file.streaming()) done = file.commit();
    if (done) return {};
    return Failure{"the " + what + " could not be written to " + path_text(name) + ": " +
                   output_text(reason_of(done))};
}

constexpr const char* kDifferencesFile = "differences file";
constexpr const char* kReportFile = "report";

}  // namespace

std::string utc_time_text(std::time_t when) {
    std::tm parts{};
    // gmtime returns null for a time it cannot represent; parts then keeps its zeros.
    if (const std::tm* utc = std::gmtime(&when)) parts = *utc;
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return std::string(buffer, n);
}

Outcome<ComparisonFiles> ComparisonFiles::open(
    const std::optional<std::filesystem::path>& differences,
    const std::optional<std::filesystem::path>& report) {
    ComparisonFiles files;
    // Only the exact name "-" selects the standard output, so "./-" still means a file. Nothing is
    // opened for it, and complete writes no differences; the caller learns of it through
    // differences_on_standard_output().
    if (differences && differences->native() == std::filesystem::path("-").native()) {
        files.differences_on_out_ = true;
    } else if (differences) {
        auto file = opened(*differences, kDifferencesFile);
        if (!file) return file.failure();
        files.differences_.emplace(Target{*differences, std::move(*file)});
    }
    if (report) {
        auto file = opened(*report, kReportFile);
        if (!file) return file.failure();
        files.report_.emplace(Target{*report, std::move(*file)});
    }
    return files;
}

Outcome<> ComparisonFiles::complete(ReportSubject& subject) {
    if (differences_) {
        auto done = written(differences_->file, differences_->name, kDifferencesFile,
                            differences_csv(subject.differences));
        // Stops before the report is touched. The two files are not replaced together: if the
        // report fails, the differences file has already been written.
        if (!done) return done;
    }
    if (report_) {
        // The time has to be set before report_page builds the page from the subject.
        subject.when = utc_time_text(std::time(nullptr));
        return written(report_->file, report_->name, kReportFile, report_page(subject));
    }
    return {};
}

}  // namespace fsf::batch
