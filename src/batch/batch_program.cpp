#include "batch_program.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <variant>

#include "batch_inputs.h"
#include "batch_run.h"
#include "calculation_library.h"
#include "comparison.h"
#include "comparison_files.h"
#include "data_directories.h"
#include "item_reader.h"
#include "library_probe.h"
#include "linked_process.h"
#include "made_cases.h"
#include "outcome.h"
#include "output_text.h"
#include "platform_text.h"
#include "replace_file.h"
#include "results_file.h"
#include "standard_streams.h"
#include "temporary_directory.h"
#include "text_operations.h"
#include "this_process.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// Formats a duration the way a clock shows it: "0:42", "12:05", "1:02:03".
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

// Writes messages to the standard error, each on its own line. If a progress
// line is showing, it is blanked out first and redrawn with the next count.
// Only spaces and a carriage return are used, because every terminal
// understands them.
class ErrorLog : public Messages {
  public:
    ErrorLog(std::ostream& err, ProgressDisplay display) : err_(err), display_(display) {}

    void show(std::string_view text) override {
        clear_progress();
        err_ << kProgramName << ": " << terminal_text(text) << "\n";
        err_.flush();
    }

    void progress(const Progress& p) {
        if (display_ != ProgressDisplay::live || p.remaining == 0) return;
        auto now = std::chrono::steady_clock::now();
        // Redrawing more than ten times a second is faster than anyone can read.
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

    // Replaces the progress line with the batch's final line.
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
    std::size_t shown_ = 0;  // length of the progress line currently on the screen
    std::chrono::steady_clock::time_point last_shown_;
};

// A private directory for this batch's workers, removed at the end. Its path
// is always absolute and never the current directory, because the library may
// change the current directory during a call. When the directory is not in
// the system's temporary directory, a second one is made there as a fallback:
// a memory file system fills up long before a disk does, and once a case
// finds the first one full, the later cases write to the fallback.
class ScratchRoot {
  public:
    // Each case writes its worker's Last_input.txt here and nobody keeps it,
    // so memory-backed storage is used where the system has it, unless a
    // `base` is given.
    explicit ScratchRoot(const std::optional<fs::path>& base)
        : directory_(base ? platform::TemporaryDirectory::make_in(*base, kProgramName)
                          : platform::TemporaryDirectory::make(kProgramName,
                                                               platform::TemporaryPlace::scratch)) {
        auto system = platform::system_temporary_directory();
        std::error_code ec;
        if (path().empty() || !system || fs::equivalent(path().parent_path(), *system, ec)) {
            return;
        }
        fallback_ = platform::TemporaryDirectory::make(kProgramName);
    }
    // Empty if the directory could not be made.
    const fs::path& path() const { return path_of(directory_); }
    // Empty if there is no fallback.
    const fs::path& fallback() const { return path_of(fallback_); }

  private:
    static const fs::path& path_of(const Outcome<platform::TemporaryDirectory>& directory) {
        static const fs::path none;
        return directory ? directory->path() : none;
    }

    Outcome<platform::TemporaryDirectory> directory_;
    Outcome<platform::TemporaryDirectory> fallback_ = Failure{};
};

// The results file. A regular file (or a link's target) is replaced only once
// it is complete, so a batch that is stopped, killed or runs out of disk
// leaves the earlier file untouched instead of a truncated one that looks
// complete. A device or FIFO is written to as the rows come in. A directory is
// refused when it is opened, before any case runs.
class ResultsFile {
  public:
    static Outcome<ResultsFile> open(const fs::path& target) {
        auto opened = platform::FileReplacement::open(target, platform::Streams::allowed);
        if (!opened) return Failure{reason_of(opened)};
        return ResultsFile(*std::move(opened));
    }

    bool streaming() const { return file_.streaming(); }

    void add(std::string_view text) {
        pending_ += text;
        // A reader on a FIFO should see each row as soon as its case ends; a
        // plain file is cheaper to write in large pieces.
        if (file_.streaming() || pending_.size() >= kLargeWrite) write_pending();
    }
    // Succeeds if everything so far was written; otherwise returns the first
    // write failure.
    Outcome<> flush() {
        write_pending();
        if (failure_) return Failure{*failure_};
        return {};
    }
    // Moves the finished file into the target's place.
    Outcome<> complete() {
        if (auto flushed = flush(); !flushed) return flushed;
        auto committed = file_.commit();
        completing_failed_ = !committed;
        if (!committed) return Failure{reason_of(committed)};
        return {};
    }
    // Leaves the target untouched and keeps the rows written so far beside
    // it, returning the name used: NAME.partial, or NAME.2.partial,
    // NAME.3.partial and so on if that is taken, so two runs stopped at the
    // same moment each keep their own file. Returns no name for a stream,
    // whose reader already has the rows. Also used after complete() failed to
    // move the file into place; then every row is kept.
    Outcome<std::optional<fs::path>> keep_beside() {
        if (file_.streaming()) return std::optional<fs::path>();
        if (!completing_failed_) {
            if (auto flushed = flush(); !flushed) return flushed.failure();
        }
        const fs::path& target = file_.target();
        auto kept = file_.keep_as_free_name(
            [&target](int n) {
                std::string name = path_text(target.filename());
                name += n == 1 ? ".partial" : "." + std::to_string(n) + ".partial";
                return target.parent_path() / path_from_text(name);
            },
            kKeptNames);
        if (!kept) return Failure{reason_of(kept)};
        return std::optional<fs::path>(*kept);
    }

  private:
    static constexpr std::size_t kLargeWrite = 64 * 1024;
    static constexpr int kKeptNames = 1000;

    explicit ResultsFile(platform::FileReplacement file) : file_(std::move(file)) {}
    void write_pending() {
        if (pending_.empty()) return;
        if (!failure_) {
            if (auto written = file_.write(pending_); !written) failure_ = reason_of(written);
        }
        pending_.clear();
    }

    platform::FileReplacement file_;
    std::string pending_;
    std::optional<std::string> failure_;  // first write failure, reported by flush()
    bool completing_failed_ = false;      // all rows were written; only the final move failed
};

constexpr std::string_view kNoMemoryForCase = "there was not memory enough to read it";

std::string file_problem(const FileBytes& content) {
    return content ? std::string() : not_opened_text(content.failure());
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

// Refuses a results file that would overwrite one of the inputs, or that lies
// inside an input directory (where the next run would read it as a case).
// This covers inputs listed on the standard input as well as those on the
// command line.
Outcome<> check_output_apart_from_inputs(const fs::path& output, const InputList& listed) {
    const fs::path target = full_path(output);
    // Only an input with the same name (ignoring letter case, for file systems
    // that ignore it) or a link can be the same file, so only those need the
    // more expensive path comparison.
    auto folded = [](const fs::path& p) {
        std::string name = path_text(p.filename());
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
    };
    const std::string name = folded(target);
    for (const BatchInput& c : listed.cases) {
        std::error_code ec;
        if (c.problem.empty() && (folded(c.file) == name || fs::is_symlink(c.file, ec)) &&
            full_path(c.file) == target) {
            return Failure{"the results file " + path_text(output) + " is the input " + c.name};
        }
    }
    for (const fs::path& input : listed.directories) {
        if (lies_within(target, full_path(input))) {
            return Failure{"the results file " + path_text(output) +
                           " lies in the input directory " + path_text(input)};
        }
    }
    return {};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Records, next to the rows kept in NAME.partial, which library wrote them, so
// that --resume can tell which build they came from. Failing to write the
// record is reported, because a later resume will not be able to check.
void keep_library_record(const fs::path& kept, const std::vector<LibraryRecord>& libraries,
                         ErrorLog& log) {
    const fs::path record = library_record_file(kept);
    if (libraries.empty()) {
        // A stale record from an earlier file of the same name would
        // otherwise be taken as describing these rows.
        std::error_code ignored;
        fs::remove(record, ignored);
        return;
    }
    if (auto written = platform::replace_file(record, library_record_text(libraries)); !written) {
        log.show("the record of the library of " + path_text(kept) + " could not be written to " +
                 path_text(record) + ": " + output_text(reason_of(written)));
    }
}

// A stopped run does not replace its results file. The rows so far, including
// the stopped ones, are kept beside it so that --resume can continue from them.
void keep_stopped_results(ResultsFile& file, const fs::path& output,
                          const std::vector<LibraryRecord>& libraries, ErrorLog& log) {
    auto kept = file.keep_beside();
    if (!kept) {
        log.show("the results file " + path_text(output) + " was not replaced; the rows so far " +
                 "could not be kept: " + output_text(reason_of(kept)));
        return;
    }
    const std::optional<fs::path>& name = *kept;
    if (!name) return;  // a device or FIFO already received every row
    keep_library_record(*name, libraries, log);
    log.show("the results file " + path_text(output) + " was not replaced; the rows so far, " +
             "stopped ones included, are in " + path_text(*name) + ": --resume " +
             path_text(*name) + " runs the cases left");
}

// Rejects option combinations that contradict each other, and an isolation
// mode this system cannot provide.
Outcome<> check_isolation(const BatchOptions& options) {
    if (options.cases_per_worker > 1 && options.isolation &&
        *options.isolation != Isolation::process) {
        return Failure{"--cases-per-worker " + std::to_string(options.cases_per_worker) +
                       " lets cases share one load of the library, which --isolation " +
                       std::string(isolation_name(*options.isolation)) + " would not: it goes " +
                       "with --isolation process only"};
    }
    if (options.isolation == Isolation::fork && fresh_isolation() != Isolation::fork) {
        return Failure{
            "--isolation fork: this system makes no copy of a running process; its fresh "
            "mode is --isolation " +
            std::string(isolation_name(fresh_isolation()))};
    }
    return {};
}

Outcome<std::vector<ResultRow>> read_baseline(const fs::path& baseline) {
    FileBytes content = read_file_bytes(baseline);
    if (!content) {
        return Failure{"the baseline " + path_text(baseline) +
                       " cannot be read: " + file_problem(content)};
    }
    auto rows = rows_from_csv(*content);
    if (!rows) {
        return Failure{"the baseline " + path_text(baseline) +
                       " is no results file: " + reason_of(rows)};
    }
    return rows;
}

// The rows of a stopped run, and the libraries named in the record kept beside them.
struct Resumed {
    std::vector<ResultRow> rows;
    std::vector<LibraryRecord> libraries;
};

Outcome<Resumed> read_resumed(const fs::path& resume) {
    const std::string name = "the results file to resume " + path_text(resume);
    FileBytes content = read_file_bytes(resume);
    if (!content) return Failure{name + " cannot be read: " + file_problem(content)};
    auto rows = rows_to_resume(*content);
    if (!rows) {
        return Failure{name + " is no results file of " + kProgramName + ": " + reason_of(rows)};
    }
    Resumed resumed;
    resumed.rows = std::move(*rows);
    // A run on Windows may have written case names with "\\"; normalise them
    // so they match the names this run uses.
    for (ResultRow& row : resumed.rows) row[Column::CASE] = case_name(row[Column::CASE]);
    auto libraries = libraries_beside(resume);
    if (!libraries) return Failure{name + " cannot serve: " + output_text(reason_of(libraries))};
    resumed.libraries = std::move(*libraries);
    return resumed;
}

// The library the workers load, and the build recorded for the rows this run writes.
struct LibraryChoice {
    // Empty if the system's loader is left to find the library by name.
    std::optional<fs::path> file;
    platform::FilePlaces places;
    LibraryLocation location;
    // Used in the records that merge and --resume check. Empty when the
    // library is left to the system's search, since its build is unknown.
    std::vector<LibraryRecord> libraries;
};

Outcome<LibraryChoice> choose_library(const BatchOptions& options, const fs::path& program) {
    LibraryChoice choice;
    std::error_code ec;
    // Make the path absolute before any worker starts and load only that path:
    // a bare name would go through the system's search in the worker, which
    // might find and test a different build from the one named.
    if (options.library) {
        choice.file = fs::absolute(*options.library, ec);
        if (ec || !fs::is_regular_file(*choice.file, ec)) {
            return Failure{"the library " + path_text(*options.library) + " is not a file"};
        }
    }
    // With no library named, choose the same one the windowed program would.
    // The workers then load the file chosen here, unless it is left to the
    // system's loader to find by name.
    choice.places = platform::file_places(program.parent_path());
    choice.location = locate_library(choice.places, choice.file);
    if (!choice.file && choice.location.file.has_parent_path()) choice.file = choice.location.file;
    if ((options.output || options.resume) && choice.file) {
        auto record = library_record_of(*choice.file);
        if (record) choice.libraries.push_back(std::move(*record));
    }
    return choice;
}

Outcome<> check_path_file_and_shard(const BatchOptions& options) {
    std::error_code ec;
    if (options.path_file && !fs::is_regular_file(*options.path_file, ec)) {
        return Failure{"the path file " + path_text(*options.path_file) + " is not a file"};
    }
    if (options.shard && !options.output) {
        return Failure{"--shard needs -o FILE: the record that a merge needs goes beside the file"};
    }
    return {};
}

// Collects the inputs given on the command line and in the --files-from list.
Outcome<InputList> list_every_input(const BatchOptions& options) {
    const std::size_t case_inputs = static_cast<std::size_t>(
        std::count(options.inputs.begin(), options.inputs.end(), kStandardInputName));
    const bool list_on_standard_input =
        options.files_from && *options.files_from == fs::path(kStandardInputName);
    if (case_inputs > 1 || (case_inputs == 1 && list_on_standard_input)) {
        return Failure{case_inputs > 1 ? "- is given " + std::to_string(case_inputs) +
                                             " times: the standard input holds one case"
                                       : "--files-from - and the input - would both read the "
                                         "standard input: it holds either the list or one case"};
    }
    std::istringstream list_file;
    std::istream* list = list_on_standard_input ? options.standard_input : nullptr;
    if (options.files_from && !list_on_standard_input) {
        FileBytes content = read_file_bytes(*options.files_from);
        if (!content) {
            return Failure{"the list of inputs " + path_text(*options.files_from) +
                           " cannot be read: " + file_problem(content)};
        }
        list_file.str(*std::move(content));
        list = &list_file;
    }
    return list_inputs(options.inputs, list);
}

// Picks out this shard's share of all the cases found, in the same order an
// unsharded run would use.
ShardRecord shard_share(const Shard& shard, const InputList& listed,
                        std::vector<BatchInput>& share) {
    std::vector<std::string> names;
    for (const BatchInput& input : listed.cases) names.push_back(input.name);
    ShardRecord record{
        shard, names.size(), inputs_fingerprint(names), "", shard_places(names, shard), {}};
    // The names exactly as they will appear in the case column.
    std::vector<std::string> rows;
    for (std::size_t place : record.places) {
        share.push_back(listed.cases[place]);
        rows.push_back(listed.cases[place].name);
    }
    record.rows = inputs_fingerprint(rows);
    return record;
}

// Returns, for each case, the row a resumed run keeps for it (if any); the
// other cases are run again. The libraries of the kept rows are added to
// `libraries`.
Outcome<std::vector<std::optional<ResultRow>>> rows_to_keep(const fs::path& resume,
                                                            const Resumed& resumed,
                                                            const std::vector<BatchInput>& inputs,
                                                            bool allow_mixed_libraries,
                                                            std::vector<LibraryRecord>& libraries) {
    std::vector<std::string> names;
    for (const BatchInput& input : inputs) names.push_back(input.name);
    auto kept = finished_rows_at_cases(resumed.rows, names);
    if (!kept) {
        return Failure{"the results file to resume " + path_text(resume) +
                       " cannot serve: " + reason_of(kept)};
    }
    // Mixing rows of another build with this one's would look like one run of
    // a single build, and a regression could hide in the mixture.
    if (std::none_of(kept->begin(), kept->end(), [](const auto& row) { return row.has_value(); }))
        return kept;
    const std::vector<LibraryRecord> others = other_libraries(libraries, resumed.libraries);
    if (!others.empty() && !allow_mixed_libraries) {
        return Failure{"the results file to resume " + path_text(resume) +
                       " comes from another library, " + library_description(others.front()) +
                       ", than this run's, " + library_description(libraries.front()) + "; " +
                       kAllowMixedLibraries + " resumes it all the same"};
    }
    if (!libraries.empty()) add_libraries(libraries, resumed.libraries);
    return kept;
}

// Everything the batch works out before its first case runs.
struct BatchPlan {
    std::vector<ResultRow> baseline;
    Resumed resumed;
    LibraryChoice library;
    InputList listed;
    std::optional<ShardRecord> shard_record;
    std::vector<BatchInput> shard_inputs;
    // For each case, the row a resumed run keeps for it, if any.
    std::vector<std::optional<ResultRow>> kept;
    std::vector<std::size_t> to_run;  // indexes of the cases that still have to run

    const std::vector<BatchInput>& inputs() const {
        return shard_record ? shard_inputs : listed.cases;
    }
};

// Checks first everything that would make the batch pointless. Returns
// nothing if the batch cannot run, after reporting why.
std::optional<BatchPlan> plan_batch(const BatchOptions& options, const fs::path& program,
                                    ErrorLog& log) {
    auto refused = [&log](const std::string& reason) {
        log.show(reason);
        return std::nullopt;
    };
    if (auto checked = check_isolation(options); !checked) return refused(reason_of(checked));
    BatchPlan plan;
    if (options.compare) {
        auto baseline = read_baseline(*options.compare);
        if (!baseline) return refused(reason_of(baseline));
        plan.baseline = std::move(*baseline);
    }
    if (options.resume) {
        auto resumed = read_resumed(*options.resume);
        if (!resumed) return refused(reason_of(resumed));
        plan.resumed = std::move(*resumed);
    }
    auto library = choose_library(options, program);
    if (!library) return refused(reason_of(library));
    plan.library = std::move(*library);
    if (auto checked = check_path_file_and_shard(options); !checked) {
        return refused(reason_of(checked));
    }
    auto listed = list_every_input(options);
    if (!listed) return refused(reason_of(listed));
    plan.listed = std::move(*listed);
    if (!plan.listed.missing.empty()) {
        for (const std::string& name : plan.listed.missing) {
            log.show(name + ": there is no such file");
        }
        return std::nullopt;
    }
    const std::vector<std::string>& empty = plan.listed.empty_directories;
    if (plan.listed.cases.empty()) {
        return refused("no case was found" +
                       (empty.empty() ? std::string() : " in " + joined(empty)));
    }
    for (const std::string& dir : empty) log.show("no case was found in " + dir);

    if (options.shard) {
        plan.shard_record = shard_share(*options.shard, plan.listed, plan.shard_inputs);
    }
    plan.kept.resize(plan.inputs().size());
    if (options.resume) {
        auto kept = rows_to_keep(*options.resume, plan.resumed, plan.inputs(),
                                 options.allow_mixed_libraries, plan.library.libraries);
        if (!kept) return refused(reason_of(kept));
        plan.kept = std::move(*kept);
    }
    for (std::size_t i = 0; i < plan.kept.size(); ++i) {
        if (!plan.kept[i]) plan.to_run.push_back(i);
    }
    // If no worker can load the library, say so once and write nothing: a
    // results file made only of load failures is useless as a baseline.
    if (!plan.to_run.empty()) {
        if (auto loads = library_loads(
                program, plan.library.file.value_or(fs::path()),
                std::chrono::milliseconds(std::llround(options.timeout_seconds * 1000.0)));
            !loads) {
            return refused(reason_of(loads));
        }
    }
    return plan;
}

// The results file and the comparison's files. Each is opened, and refused if
// it cannot be, before any case runs; they replace their targets at the end.
struct Outputs {
    std::optional<ResultsFile> file;
    std::optional<ComparisonFiles> comparison_files;
};

Outcome<Outputs> open_outputs(const BatchOptions& options, const InputList& listed) {
    Outputs outputs;
    if (options.output) {
        if (auto apart = check_output_apart_from_inputs(*options.output, listed); !apart) {
            return apart.failure();
        }
        auto opened = ResultsFile::open(*options.output);
        if (!opened) {
            return Failure{"the results file " + path_text(*options.output) +
                           " cannot be written: " + output_text(reason_of(opened))};
        }
        outputs.file.emplace(std::move(*opened));
    }
    auto opened = ComparisonFiles::open(options.differences, options.report);
    if (!opened) return opened.failure();
    outputs.comparison_files.emplace(std::move(*opened));
    return outputs;
}

BatchSettings batch_settings(const BatchOptions& options, const fs::path& program,
                             const std::optional<fs::path>& library, const ScratchRoot& scratch) {
    BatchSettings settings;
    settings.program = program;
    settings.library = library;
    settings.jobs = workers_within_open_file_limit(std::max(1u, options.jobs));
    settings.cases_per_worker = std::max(1u, options.cases_per_worker);
    settings.isolation = options.isolation.value_or(
        settings.cases_per_worker > 1 ? Isolation::process : fresh_isolation());
    settings.timeout = std::chrono::milliseconds(
        static_cast<long long>(std::llround(options.timeout_seconds * 1000.0)));
    settings.scratch_root = scratch.path();
    settings.fallback_scratch_root = scratch.fallback();
    return settings;
}

// Writes every row in case order, kept rows and new ones alike, so the output
// looks exactly like that of a run that was never stopped. Rows go to the
// results file, or else to the standard output unless the standard output is
// carrying a comparison report.
class RowWriter {
  public:
    RowWriter(ResultsFile* file, std::ostream* stream, bool keep_rows,
              std::vector<std::optional<ResultRow>>& kept)
        : file_(file), stream_(stream), keep_rows_(keep_rows), kept_(kept) {}

    void write(std::string_view text) {
        if (file_) file_->add(text);
        // Flush, because a reader may be watching the output grow.
        if (stream_) stream_->write(text.data(), static_cast<std::streamsize>(text.size())).flush();
    }
    void add(ResultRow row) {
        if (row.failed()) ++failed_;
        if (row.stopped()) ++stopped_;
        write(row_line(row));
        if (keep_rows_) current_.push_back(std::move(row));
        ++next_place_;
    }
    // Writes the kept rows of all cases before `place`.
    void add_kept_until(std::size_t place) {
        while (next_place_ < place) {
            ++kept_count_;
            add(std::move(*kept_[next_place_]));  // add() advances next_place_
        }
    }

    std::size_t failed() const { return failed_; }
    std::size_t stopped() const { return stopped_; }
    std::size_t kept_count() const { return kept_count_; }
    // The rows of this run, needed for the comparison and the report.
    std::vector<ResultRow>& current() { return current_; }

  private:
    ResultsFile* file_;
    std::ostream* stream_;
    bool keep_rows_;
    std::vector<std::optional<ResultRow>>& kept_;
    std::vector<ResultRow> current_;
    std::size_t failed_ = 0, stopped_ = 0, kept_count_ = 0, next_place_ = 0;
};

// Reads the case of one input. This runs on the batch's reading thread.
BatchCase read_input(const BatchInput& input, std::istream* standard_input,
                     const CalculationCase& base, const std::function<bool()>& stopping) {
    BatchCase bc{input.name};
    try {
        if (!input.problem.empty()) {
            bc.input = Failure{input.problem};
        } else if (input.standard_input) {
            std::string text;
            if (standard_input) {
                text.assign(std::istreambuf_iterator<char>(*standard_input),
                            std::istreambuf_iterator<char>());
            }
            bc.input = read_case(std::move(text), base, stopping);
        } else {
            bc.input = read_case(input.file, base, stopping);
        }
    } catch (const std::bad_alloc&) {
        // A case too big for the available memory fails on its own without
        // ending the batch.
        bc.input = Failure{std::string(kNoMemoryForCase)};
    }
    return bc;
}

// Runs the cases the plan still needs, writing each row as its case ends.
void run_cases(const BatchOptions& options, BatchPlan& plan, const CalculationCase& base,
               const BatchSettings& settings, RowWriter& rows, ErrorLog& log,
               const std::atomic<int>* stop) {
    const std::vector<BatchInput>& inputs = plan.inputs();
    const std::vector<std::size_t>& to_run = plan.to_run;
    std::vector<LibraryRecord>& libraries = plan.library.libraries;
    rows.add_kept_until(to_run.empty() ? inputs.size() : to_run.front());
    if (to_run.empty()) return;

    auto stopping = [stop] { return stop && stop->load() != 0; };
    // Cases whose reading was cut short by a stop. Their rows count as stopped,
    // not failed, since nothing is wrong with the cases themselves.
    std::vector<std::atomic<bool>> cut_by_stop(to_run.size());
    BatchCallbacks callbacks;
    callbacks.prepare = [&](std::size_t k) {
        const BatchInput& input = inputs[to_run[k]];
        // Once the batch is stopping there is no point reading the case: its
        // row will be a stopped one anyway.
        if (stopping()) return BatchCase{input.name};
        BatchCase bc = read_input(input, options.standard_input, base, stopping);
        if (!bc.input && stopping()) cut_by_stop[k] = true;
        return bc;
    };
    callbacks.taken = [&](const BatchCase& bc) {
        if (!bc.input) {
            if (!stopping()) log.show(bc.name + ": " + output_text(reason_of(bc.input)));
        }
    };
    std::size_t ran = 0;
    callbacks.row = [&](const ResultRow& row_of_run) {
        // Rows arrive in case order, so a counter tells which case this is.
        const std::size_t k = ran++;
        ResultRow row = row_of_run;
        if (cut_by_stop[k] && row.failed()) {
            row = stopped_row(row[Column::CASE], kStoppedReason);
        }
        row = finished_row(std::move(row), inputs[to_run[k]].relative);
        // This run's library is always first in the list.
        if (!libraries.empty() && libraries.front().version.empty() && row.ran()) {
            libraries.front().version = row[Column::VERSION_NO];
        }
        rows.add(std::move(row));
        rows.add_kept_until(k + 1 < to_run.size() ? to_run[k + 1] : inputs.size());
    };
    callbacks.progress = [&](const Progress& p) { log.progress(p); };
    callbacks.notice = [&](const std::string& text) { log.show(text); };
    callbacks.stop = stop;
    run_batch(to_run.size(), settings, callbacks);
}

// Handles a finished run whose file could not replace the old one (because
// another program holds it open, or it was made immutable): the rows are kept
// beside it as a stopped run keeps them, rather than thrown away. Returns the
// message to show.
std::string kept_after_failed_completion(ResultsFile& file, const fs::path& output,
                                         const std::string& problem,
                                         const std::vector<LibraryRecord>& libraries,
                                         ErrorLog& log) {
    std::string said = "the results could not be put in place as " + path_text(output) + ": " +
                       output_text(problem);
    auto kept = file.keep_beside();
    if (kept && *kept) {
        keep_library_record(**kept, libraries, log);
        said += "; every row is in " + path_text(**kept) + ": --resume " + path_text(**kept) +
                " writes the results file from it";
    } else if (!kept) {
        said += "; the rows could not be kept: " + output_text(reason_of(kept));
    }
    return said;
}

// Writes the records beside a finished results file: the libraries of its
// rows, and the shard record for a shard run. A whole run removes any shard
// record left by an earlier shard run, which would let a merge mistake the
// file for a shard.
Outcome<> write_records_beside(const ResultsFile& file, const fs::path& output, BatchPlan& plan,
                               ErrorLog& log) {
    const std::vector<LibraryRecord>& libraries = plan.library.libraries;
    const fs::path record = shard_record_file(output);
    if (plan.shard_record) plan.shard_record->libraries = libraries;
    if (!file.streaming()) {
        if (auto recorded = record_mixed_libraries(output, libraries); !recorded) {
            return Failure{output_text(reason_of(recorded))};
        }
    }
    if (libraries.size() > 1) {
        log.show("the rows come from " + std::to_string(libraries.size()) +
                 " different libraries, as " + path_text(library_record_file(output)) + " says");
    }
    if (plan.shard_record) {
        if (auto written = platform::replace_file(record, shard_record_text(*plan.shard_record));
            !written) {
            return Failure{"the record of the shard could not be written to " + path_text(record) +
                           ": " + output_text(reason_of(written))};
        }
    } else {
        std::error_code ignored;
        fs::remove(record, ignored);
    }
    return {};
}

// Writes out every row. Unless the batch was stopped, the results file then
// replaces its target and gets its records beside it.
Outcome<> finish_results(ResultsFile* file, std::ostream* stream, const fs::path* output,
                         BatchPlan& plan, bool stopped, ErrorLog& log) {
    if (stream && !stream->flush()) {
        return Failure{"the results could not be written to the standard output"};
    }
    if (!file) return {};
    if (auto flushed = file->flush(); !flushed) {
        return Failure{"the results could not be written to " + path_text(*output) + ": " +
                       output_text(reason_of(flushed))};
    }
    if (stopped) return {};
    if (auto completed = file->complete(); !completed) {
        return Failure{kept_after_failed_completion(*file, *output, reason_of(completed),
                                                    plan.library.libraries, log)};
    }
    return write_records_beside(*file, *output, plan, log);
}

// Compares with the baseline and writes to `out` either the differences as
// CSV or the report in sentences.
Outcome<std::vector<Difference>> compare_with_baseline(const BatchOptions& options,
                                                       const BatchPlan& plan,
                                                       const std::vector<ResultRow>& current,
                                                       const ComparisonFiles& files,
                                                       std::ostream& out) {
    std::vector<Difference> differences = compare_runs(plan.baseline, current, options.tolerance);
    if (files.differences_on_standard_output()) {
        out << differences_csv(differences);
    } else {
        out << comparison_report(differences, current.size());
    }
    out.flush();
    // A report that never reached its reader says nothing about the build, so
    // treat it as a failure.
    if (!out) {
        return Failure{"the report of the comparison could not be written to the standard output"};
    }
    return differences;
}

// Moves the differences file and the report page into place.
Outcome<> complete_comparison_files(const BatchOptions& options, BatchPlan& plan,
                                    std::vector<ResultRow> current,
                                    std::vector<Difference> differences, ComparisonFiles& files) {
    ReportSubject subject;
    subject.current = std::move(current);
    if (options.compare) {
        subject.baseline = std::move(plan.baseline);
        subject.baseline_file = path_text(*options.compare);
    }
    subject.differences = std::move(differences);
    subject.tolerances = options.tolerance;
    if (options.report) {
        for (const BatchInput& input : plan.inputs()) subject.case_files.push_back(input.file);
        fs::path page_directory = options.report->parent_path();
        if (page_directory.empty()) page_directory = ".";
        std::error_code ec;
        subject.page_directory = fs::weakly_canonical(page_directory, ec);
        if (ec) subject.page_directory = fs::absolute(page_directory, ec).lexically_normal();
        subject.made = made_cases(subject.case_files);
    }
    subject.library = library_name(plan.library.location);
    if (auto done = files.complete(subject); !done) return done.failure();
    return {};
}

// For example: "12 done (3 kept from old.csv), 1 failed, 2 stopped"
std::string counts_summary(const BatchOptions& options, std::size_t cases, const RowWriter& rows) {
    std::string summary = std::to_string(cases - rows.stopped()) + " done";
    if (rows.kept_count()) {
        summary += " (" + std::to_string(rows.kept_count()) + " kept from " +
                   path_text(*options.resume) + ")";
    }
    summary += ", " + std::to_string(rows.failed()) + " failed";
    if (rows.stopped()) summary += ", " + std::to_string(rows.stopped()) + " stopped";
    return summary;
}

// The batch's last line: the counts and the time taken. When the user named
// no library, it also says which one was tested.
std::string summary_line(const std::string& counts, std::chrono::steady_clock::time_point started,
                         const LibraryLocation& location) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return counts + ", in " +
           (seconds < 60 ? picture_formatted(seconds, "#0.0") + " s" : clock_text(seconds)) +
           (location.from == LibraryLocation::From::StandIn ? "; library: " + library_name(location)
                                                            : std::string());
}

}  // namespace

unsigned workers_within_open_file_limit(unsigned wanted) {
    wanted = std::max(1u, wanted);
    const std::optional<std::size_t> room = platform::open_file_room();
    if (!room) return wanted;
    // Leave room for the files the batch opens besides its workers: an input
    // being read, the results file, the baseline, the process lists.
    constexpr std::size_t kReserve = 16;
    const std::size_t left = *room > kReserve + 1 ? *room - kReserve - 1 : 0;
    const std::size_t workers = left / platform::ChildProcess::descriptors_held();
    return static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, wanted));
}

void prepare_batch_process() {
    platform::standard_output_as_bytes();
    platform::adopt_orphans();
}

int batch_program(const BatchOptions& options, const fs::path& program, std::ostream& out,
                  std::ostream& err, const std::atomic<int>* stop) {
    ErrorLog log(err, options.progress);
    const auto started = std::chrono::steady_clock::now();
    std::optional<BatchPlan> plan = plan_batch(options, program, log);
    if (!plan) return kCannotRun;
    auto outputs = open_outputs(options, plan->listed);
    if (!outputs) {
        log.show(reason_of(outputs));
        return kCannotRun;
    }
    std::optional<ResultsFile>& file = outputs->file;
    ScratchRoot scratch(options.scratch_dir);
    if (scratch.path().empty()) {
        log.show(options.scratch_dir ? "no directory for the workers could be made in " +
                                           path_text(*options.scratch_dir)
                                     : std::string("no directory for the workers could be made "
                                                   "in the temporary directory"));
        return kCannotRun;
    }
    const LibraryLocation& location = plan->library.location;
    const CalculationCase base =
        options.data_dir
            ? base_case({*options.data_dir, options.path_file}, log)
            : base_case(
                  {program.parent_path(), options.path_file,
                   configuration_directories(plan->library.places,
                                             location.from == LibraryLocation::From::StandIn)},
                  log);
    const BatchSettings settings = batch_settings(options, program, plan->library.file, scratch);

    std::ostream* stream = file || options.compare ? nullptr : &out;
    RowWriter rows(file ? &*file : nullptr, stream, options.compare || options.report, plan->kept);
    rows.write(header_line());
    run_cases(options, *plan, base, settings, rows, log, stop);
    const int stop_signal = stop ? stop->load() : 0;

    const fs::path* output = options.output ? &*options.output : nullptr;
    if (auto finished =
            finish_results(file ? &*file : nullptr, stream, output, *plan, stop_signal != 0, log);
        !finished) {
        log.show(reason_of(finished));
        return kCannotRun;
    }
    std::string summary = counts_summary(options, plan->inputs().size(), rows);
    int status = rows.failed() == 0 ? kAllRan : kSomethingDiffers;
    std::vector<Difference> differences;
    if (options.compare && !stop_signal) {
        auto compared =
            compare_with_baseline(options, *plan, rows.current(), *outputs->comparison_files, out);
        if (!compared) {
            log.show(reason_of(compared));
            return kCannotRun;
        }
        differences = std::move(*compared);
        summary += ", " + std::to_string(differing_cases(differences)) + " differing";
        status = differences.empty() ? kAllRan : kSomethingDiffers;
    }
    if (!stop_signal) {
        if (auto completed =
                complete_comparison_files(options, *plan, std::move(rows.current()),
                                          std::move(differences), *outputs->comparison_files);
            !completed) {
            log.show(reason_of(completed));
            return kCannotRun;
        }
    }
    log.summary(summary_line(summary, started, location));
    if (stop_signal) {
        log.show("stopped by " + platform::signal_text(stop_signal));
        if (file) keep_stopped_results(*file, *options.output, plan->library.libraries, log);
        return stopped_status(stop_signal);
    }
    return status;
}

}  // namespace fsf::batch
