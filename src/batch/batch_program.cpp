#include "batch_program.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <system_error>

#include "batch_inputs.h"
#include "batch_run.h"
#include "comparison.h"
#include "csv.h"
#include "item_reader.h"
#include "platform_text.h"
#include "text_operations.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// Messages on the standard error, each on a line of its own; a progress line
// that stands there is blanked out first and drawn again with the next count.
// Blanks and a carriage return do it, which every terminal understands.
class ErrorLog : public Messages {
  public:
    ErrorLog(std::ostream& err, bool progress) : err_(err), progress_(progress) {}

    void show(std::string_view text) override {
        clear_progress();
        err_ << kProgramName << ": " << text << "\n";
        err_.flush();
    }

    void progress(const Progress& p, bool last) {
        if (!progress_) return;
        auto now = std::chrono::steady_clock::now();
        // Ten times a second is enough for a person to read.
        if (!last && shown_ != 0 && now - last_shown_ < std::chrono::milliseconds(100)) return;
        last_shown_ = now;
        double rate = p.seconds > 0 ? static_cast<double>(p.done) / p.seconds : 0;
        std::string line = std::to_string(p.done) + " done, " + std::to_string(p.failed) +
                           " failed, " + std::to_string(p.remaining) + " remaining, " +
                           picture_formatted(rate, "###0.0") + " cases/s";
        std::string padded = line;
        if (padded.size() < shown_) padded.append(shown_ - padded.size(), ' ');
        err_ << "\r" << padded;
        if (last) {
            err_ << "\n";
            shown_ = 0;
        } else {
            shown_ = line.size();
        }
        err_.flush();
    }

  private:
    void clear_progress() {
        if (shown_ == 0) return;
        err_ << "\r" << std::string(shown_, ' ') << "\r";
        shown_ = 0;
    }

    std::ostream& err_;
    bool progress_;
    std::size_t shown_ = 0;  // characters of the progress line on the screen
    std::chrono::steady_clock::time_point last_shown_;
};

// A directory of its own for this batch's workers, removed at the end.
class ScratchRoot {
  public:
    ScratchRoot() {
        std::random_device random;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            fs::path p = base / (std::string(kProgramName) + "-" + std::to_string(random()));
            if (fs::create_directory(p, ec) && !ec) path_ = p;
        }
    }
    ~ScratchRoot() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string file_problem(const FileBytes& content) {
    switch (content.problem) {
        case FileBytes::Problem::None:
            return {};
        case FileBytes::Problem::Missing:
            return "there is no such file";
        case FileBytes::Problem::NotAFile:
            return "it is not a file";
        case FileBytes::Problem::Unreadable:
            return content.reason;
    }
    return {};
}

}  // namespace

int batch_program(const BatchOptions& options, const fs::path& program, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>* stop) {
    ErrorLog log(err, options.progress);

    // Everything that can make the batch pointless is looked at first.
    std::vector<ResultRow> baseline;
    if (options.compare) {
        FileBytes content = read_file_bytes(*options.compare);
        if (!content.ok()) {
            log.show("the baseline " + path_text(*options.compare) +
                     " cannot be read: " + file_problem(content));
            return kCannotRun;
        }
        auto rows = rows_from_csv(content.bytes);
        if (auto* problem = std::get_if<std::string>(&rows)) {
            log.show("the baseline " + path_text(*options.compare) +
                     " is no results file: " + *problem);
            return kCannotRun;
        }
        baseline = std::move(std::get<std::vector<ResultRow>>(rows));
    }
    std::error_code ec;
    if (options.library && !fs::is_regular_file(*options.library, ec)) {
        log.show("the library " + path_text(*options.library) + " is not a file");
        return kCannotRun;
    }
    if (options.path_file && !fs::is_regular_file(*options.path_file, ec)) {
        log.show("the path file " + path_text(*options.path_file) + " is not a file");
        return kCannotRun;
    }
    std::ofstream file;
    if (options.output) {
        file.open(*options.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            log.show("the results file " + path_text(*options.output) + " cannot be written");
            return kCannotRun;
        }
    }
    std::ostream* results = options.output ? &file : options.compare ? nullptr : &out;
    ScratchRoot scratch;
    if (scratch.path().empty()) {
        log.show("no directory for the workers could be made in the temporary directory");
        return kCannotRun;
    }

    const fs::path recall_dir = scratch.path() / "recall";
    std::error_code made;
    fs::create_directory(recall_dir, made);
    const CalculationCase base =
        base_case({options.data_dir.value_or(program.parent_path()), options.path_file}, log);
    const std::vector<BatchInput> inputs = list_inputs(options.inputs);

    BatchSettings settings;
    settings.program = program;
    settings.library = options.library;
    settings.jobs = std::max(1u, options.jobs);
    settings.timeout = std::chrono::milliseconds(
        static_cast<long long>(std::llround(options.timeout_seconds * 1000.0)));
    settings.scratch_root = scratch.path();

    if (results) *results << csv_line(header_fields());
    std::vector<ResultRow> current;
    std::size_t failed = 0;
    bool stopped = false;
    BatchCallbacks callbacks;
    callbacks.prepare = [&](std::size_t i) {
        const BatchInput& input = inputs[i];
        BatchCase bc{input.name, std::string()};
        if (stop && stop->load()) return bc;  // its row is a stopped one anyway
        if (!input.problem.empty()) {
            bc.input = input.problem;
        } else {
            bc.input = read_case(input.file, base, recall_dir);
        }
        if (auto* problem = std::get_if<std::string>(&bc.input)) {
            log.show(input.name + ": " + *problem);
        }
        return bc;
    };
    callbacks.row = [&](const ResultRow& row) {
        if (row.failed()) ++failed;
        if (results) {
            *results << csv_line(row_fields(row));
            results->flush();
        }
        if (options.compare) current.push_back(row);
    };
    callbacks.progress = [&](const Progress& p) { log.progress(p, p.remaining == 0); };
    callbacks.stop = stop;
    run_batch(inputs.size(), settings, callbacks);
    if (stop && stop->load()) stopped = true;

    if (results && !*results) {
        log.show(options.output
                     ? "the results could not be written to " + path_text(*options.output)
                     : std::string("the results could not be written"));
        return kCannotRun;
    }
    if (stopped) {
        log.show("stopped");
        return kStopped;
    }
    if (options.compare) {
        std::vector<Difference> differences = compare_runs(baseline, current, options.tolerance);
        out << comparison_report(differences, current.size());
        out.flush();
        return differences.empty() ? kAllRan : kSomethingDiffers;
    }
    return failed == 0 ? kAllRan : kSomethingDiffers;
}

}  // namespace fsf::batch
