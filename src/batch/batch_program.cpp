#include "batch_program.h"

#include <cctype>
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
#include "output_text.h"
#include "platform_text.h"
#include "temporary_directory.h"
#include "text_operations.h"
#include "worker_process.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// "0:42", "12:05", "1:02:03": elapsed and left as people read a clock.
std::string clock_text(double seconds) {
    const long long s = std::llround(std::max(0.0, seconds));
    auto two = [](long long n) {
        std::string digits = std::to_string(n);
        if (n < 10) digits.insert(digits.begin(), '0');
        return digits;
    };
    if (s < 3600) return std::to_string(s / 60) + ":" + two(s % 60);
    return std::to_string(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

// Messages on the standard error, each on a line of its own; a progress line
// that stands there is blanked out first and drawn again with the next count.
// Blanks and a carriage return do it, which every terminal understands.
class ErrorLog : public Messages {
  public:
    ErrorLog(std::ostream& err, ProgressDisplay display) : err_(err), display_(display) {}

    void show(std::string_view text) override {
        clear_progress();
        err_ << kProgramName << ": " << output_text(text) << "\n";
        err_.flush();
    }

    void progress(const Progress& p) {
        if (display_ != ProgressDisplay::live || p.remaining == 0) return;
        auto now = std::chrono::steady_clock::now();
        // Ten times a second is enough for a person to read.
        if (shown_ != 0 && now - last_shown_ < std::chrono::milliseconds(100)) return;
        last_shown_ = now;
        const double rate = p.seconds > 0 ? static_cast<double>(p.done) / p.seconds : 0;
        std::string line = std::to_string(p.done) + " of " + std::to_string(p.total) + " done, " +
                           std::to_string(p.failed) + " failed, " +
                           picture_formatted(rate, "###0.0") + " cases/s, " +
                           clock_text(p.seconds) + " elapsed";
        if (rate > 0) line += ", " + clock_text(static_cast<double>(p.remaining) / rate) + " left";
        draw(line);
    }

    // The last line of a batch, in place of the progress line.
    void summary(const std::string& line) {
        if (display_ == ProgressDisplay::none) return;
        clear_progress();
        err_ << line << "\n";
        err_.flush();
    }

  private:
    void draw(const std::string& line) {
        std::string padded = line;
        if (padded.size() < shown_) padded.append(shown_ - padded.size(), ' ');
        err_ << "\r" << padded;
        shown_ = line.size();
        err_.flush();
    }
    void clear_progress() {
        if (shown_ == 0) return;
        err_ << "\r" << std::string(shown_, ' ') << "\r";
        shown_ = 0;
    }

    std::ostream& err_;
    ProgressDisplay display_;
    std::size_t shown_ = 0;  // characters of the progress line on the screen
    std::chrono::steady_clock::time_point last_shown_;
};

// A directory of its own for this batch's workers, removed at the end;
// always absolute and never in the current directory, which a library may
// change in its call.
class ScratchRoot {
  public:
    ScratchRoot() : directory_(platform::TemporaryDirectory::make(kProgramName)) {}
    // Empty when none could be made.
    const fs::path& path() const {
        static const fs::path none;
        auto* made = std::get_if<platform::TemporaryDirectory>(&directory_);
        return made ? made->path() : none;
    }

  private:
    std::variant<platform::TemporaryDirectory, std::string> directory_;
};

// The results file, written under a name of its own beside the target and
// put in the target's place only when complete: a batch that is killed or
// meets a full disk leaves the earlier file, never a cut one that would look
// complete.
class ResultsFile {
  public:
    explicit ResultsFile(const fs::path& target) : target_(target) {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !file_.is_open(); ++attempt) {
            std::string name = path_text(target.filename());
            name.insert(name.begin(), '.');
            name += '.';
            name += std::to_string(random());
            name += ".partial";
            fs::path p = target.parent_path() / path_from_text(name);
            std::error_code ec;
            if (fs::exists(p, ec) || ec) continue;
            file_.open(p, std::ios::binary | std::ios::trunc);
            if (file_.is_open()) partial_ = p;
        }
    }
    ~ResultsFile() {
        if (partial_.empty()) return;
        file_.close();
        std::error_code ec;
        fs::remove(partial_, ec);
    }
    bool opened() const { return file_.is_open(); }
    std::ostream& stream() { return file_; }
    // False when the file could not be completed or put in place.
    bool complete() {
        file_.close();
        if (file_.fail()) return false;
        std::error_code ec;
        fs::rename(partial_, target_, ec);
        if (ec) return false;
        partial_.clear();
        return true;
    }

  private:
    fs::path target_;
    fs::path partial_;
    std::ofstream file_;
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

fs::path full_path(const fs::path& p) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : full;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end() || (std::next(o) == outer.end() && o->empty());
}

// Why the results file cannot be written where it is named: over one of the
// inputs, or among the cases of an input directory (where the next run would
// take it for a case). Empty when it can.
std::string output_over_inputs(const fs::path& output, const std::vector<std::string>& arguments,
                               const std::vector<BatchInput>& cases) {
    const fs::path target = full_path(output);
    // Only a case of the same name (the same but for case, where the file
    // system ignores it), or a link, can be the same file: the others need
    // no closer look.
    auto folded = [](const fs::path& p) {
        std::string name = path_text(p.filename());
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
    };
    const std::string name = folded(target);
    for (const BatchInput& c : cases) {
        std::error_code ec;
        if (c.problem.empty() && (folded(c.file) == name || fs::is_symlink(c.file, ec)) &&
            full_path(c.file) == target) {
            return "the results file " + path_text(output) + " is the input " + c.name;
        }
    }
    for (const std::string& argument : arguments) {
        const fs::path input = path_from_text(argument);
        std::error_code ec;
        if (argument != "-" && fs::is_directory(input, ec) &&
            lies_within(target, full_path(input))) {
            return "the results file " + path_text(output) + " lies in the input directory " +
                   argument;
        }
    }
    return {};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

}  // namespace

int batch_program(const BatchOptions& options, const fs::path& program, std::ostream& out,
                  std::ostream& err, const std::atomic<int>* stop) {
    ErrorLog log(err, options.progress);
    const auto started = std::chrono::steady_clock::now();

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
    // Made absolute before any worker starts, and loaded by that path only: a
    // bare name would reach the system's search in the worker, and another
    // build than the one named would be tested.
    std::optional<fs::path> library;
    if (options.library) {
        library = fs::absolute(*options.library, ec);
        if (ec || !fs::is_regular_file(*library, ec)) {
            log.show("the library " + path_text(*options.library) + " is not a file");
            return kCannotRun;
        }
    }
    if (options.path_file && !fs::is_regular_file(*options.path_file, ec)) {
        log.show("the path file " + path_text(*options.path_file) + " is not a file");
        return kCannotRun;
    }
    const InputList listed = list_inputs(options.inputs, options.case_list);
    const std::vector<BatchInput>& inputs = listed.cases;
    if (inputs.empty()) {
        log.show("no case was found" + (listed.empty_directories.empty()
                                            ? std::string()
                                            : " in " + joined(listed.empty_directories)));
        return kCannotRun;
    }
    for (const std::string& dir : listed.empty_directories) log.show("no case was found in " + dir);
    std::optional<ResultsFile> file;
    if (options.output) {
        if (std::string problem = output_over_inputs(*options.output, options.inputs, inputs);
            !problem.empty()) {
            log.show(problem);
            return kCannotRun;
        }
        file.emplace(*options.output);
        if (!file->opened()) {
            log.show("the results file " + path_text(*options.output) + " cannot be written");
            return kCannotRun;
        }
    }
    std::ostream* results = file ? &file->stream() : options.compare ? nullptr : &out;
    ScratchRoot scratch;
    if (scratch.path().empty()) {
        log.show("no directory for the workers could be made in the temporary directory");
        return kCannotRun;
    }

    const CalculationCase base =
        base_case({options.data_dir.value_or(program.parent_path()), options.path_file}, log);

    BatchSettings settings;
    settings.program = program;
    settings.library = library;
    settings.jobs = workers_within_open_file_limit(std::max(1u, options.jobs));
    settings.cases_per_worker = std::max(1u, options.cases_per_worker);
    settings.timeout = std::chrono::milliseconds(
        static_cast<long long>(std::llround(options.timeout_seconds * 1000.0)));
    settings.scratch_root = scratch.path();

    if (results) *results << csv_line(header_fields());
    std::vector<ResultRow> current;
    std::size_t failed = 0, stopped = 0, emitted = 0;
    BatchCallbacks callbacks;
    callbacks.prepare = [&](std::size_t i) {
        const BatchInput& input = inputs[i];
        BatchCase bc{input.name, std::string()};
        if (stop && stop->load()) return bc;  // its row is a stopped one anyway
        if (!input.problem.empty()) {
            bc.input = input.problem;
        } else {
            bc.input = read_case(input.file, base);
        }
        return bc;
    };
    callbacks.taken = [&](const BatchCase& bc) {
        if (auto* problem = std::get_if<std::string>(&bc.input)) {
            if (!stop || !stop->load()) log.show(bc.name + ": " + output_text(*problem));
        }
    };
    callbacks.row = [&](const ResultRow& ran) {
        // Rows come in the order of the cases.
        ResultRow row = ran;
        row[Column::RELATIVE_PATH] = inputs[emitted++].relative;
        for (std::string& value : row.values) value = output_text(value);
        if (row.failed()) ++failed;
        if (row.stopped()) ++stopped;
        if (results) *results << csv_line(row_fields(row));
        // Flushed only to a reader that may watch it grow; a file is
        // complete or not there at all.
        if (results == &out) results->flush();
        if (options.compare) current.push_back(std::move(row));
    };
    callbacks.progress = [&](const Progress& p) { log.progress(p); };
    callbacks.stop = stop;
    run_batch(inputs.size(), settings, callbacks);
    const int stop_signal = stop ? stop->load() : 0;

    if (results) results->flush();
    if (results && !*results) {
        log.show(options.output
                     ? "the results could not be written to " + path_text(*options.output)
                     : std::string("the results could not be written"));
        return kCannotRun;
    }
    if (file && !file->complete()) {
        log.show("the results could not be put in place as " + path_text(*options.output));
        return kCannotRun;
    }
    std::string summary =
        std::to_string(inputs.size() - stopped) + " done, " + std::to_string(failed) + " failed";
    if (stopped) summary += ", " + std::to_string(stopped) + " stopped";
    int status = failed == 0 ? kAllRan : kSomethingDiffers;
    if (options.compare && !stop_signal) {
        std::vector<Difference> differences = compare_runs(baseline, current, options.tolerance);
        out << comparison_report(differences, current.size());
        out.flush();
        summary += ", " + std::to_string(differing_cases(differences)) + " differing";
        status = differences.empty() ? kAllRan : kSomethingDiffers;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log.summary(summary + ", in " +
                (seconds < 60 ? picture_formatted(seconds, "#0.0") + " s" : clock_text(seconds)));
    if (stop_signal) {
        log.show("stopped by " + signal_text(stop_signal));
        return stopped_status(stop_signal);
    }
    return status;
}

}  // namespace fsf::batch
