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
#include "csv.h"
#include "data_directories.h"
#include "item_reader.h"
#include "library_probe.h"
#include "linked_process.h"
#include "made_cases.h"
#include "output_text.h"
#include "platform_text.h"
#include "replace_file.h"
#include "standard_streams.h"
#include "temporary_directory.h"
#include "text_operations.h"
#include "this_process.h"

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
        err_ << kProgramName << ": " << terminal_text(text) << "\n";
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
// change in its call. Beside it a second one in the system's temporary
// directory, where the first is elsewhere: a memory file system fills up
// long before a disk, and the cases after the first that found it full
// write there instead.
class ScratchRoot {
  public:
    // Each case writes its worker's Last_input.txt there, which nobody
    // keeps: a place in memory where the system has one, or below `base`.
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
    // Empty when none could be made.
    const fs::path& path() const { return path_of(directory_); }
    // Empty where there is none.
    const fs::path& fallback() const { return path_of(fallback_); }

  private:
    static const fs::path& path_of(const Outcome<platform::TemporaryDirectory>& directory) {
        static const fs::path none;
        return directory ? directory->path() : none;
    }

    Outcome<platform::TemporaryDirectory> directory_;
    Outcome<platform::TemporaryDirectory> fallback_ = Failure{};
};

// The results file, written through the platform's writer: a regular file
// (a link's target) takes the target's place only when complete, so that a
// batch that is stopped, killed or meets a full disk leaves the earlier file
// as it was, never a cut one that would look complete; a device or FIFO is
// written into as the rows come; a directory is refused when it is opened,
// before any case runs.
class ResultsFile {
  public:
    static std::variant<ResultsFile, std::string> open(const fs::path& target) {
        auto opened = platform::FileReplacement::open(target, platform::Streams::allowed);
        if (!opened) return reason_of(opened);
        return ResultsFile(*std::move(opened));
    }

    bool streaming() const { return file_.streaming(); }

    void add(std::string_view text) {
        pending_ += text;
        // A reader at a FIFO sees each row as its case ends; a file gets
        // its bytes in large writes.
        if (file_.streaming() || pending_.size() >= kLargeWrite) write_pending();
    }
    // Nothing when every byte so far went out, else the first reason.
    std::optional<std::string> flush() {
        write_pending();
        return failure_;
    }
    // In the target's place.
    std::optional<std::string> complete() {
        if (auto problem = flush()) return problem;
        auto committed = file_.commit();
        completing_failed_ = !committed;
        if (!committed) return reason_of(committed);
        return std::nullopt;
    }
    // The target left as it was, the rows so far kept beside it, under the
    // name returned: NAME.partial, or where that is taken NAME.2.partial,
    // NAME.3.partial and so on, the first that is free when it is taken, so
    // that two runs stopped at once keep a file each. Nothing for a stream,
    // which has them already. Also after complete() failed to put the file
    // in the target's place: every row is kept then.
    std::variant<std::optional<fs::path>, std::string> keep_beside() {
        if (file_.streaming()) return std::optional<fs::path>();
        if (!completing_failed_) {
            if (auto problem = flush()) return *problem;
        }
        const fs::path& target = file_.target();
        auto kept = file_.keep_as_free_name(
            [&target](int n) {
                std::string name = path_text(target.filename());
                name += n == 1 ? ".partial" : "." + std::to_string(n) + ".partial";
                return target.parent_path() / path_from_text(name);
            },
            kKeptNames);
        if (!kept) return reason_of(kept);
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
    std::optional<std::string> failure_;
    bool completing_failed_ = false;  // every row written, only the last step failed
};

constexpr std::string_view kNoMemoryForCase = "there was not memory enough to read it";

std::string file_problem(const FileBytes& content) {
    if (content) return {};
    switch (content.failure().why) {
        case platform::NotOpened::Why::missing:
            return "there is no such file";
        case platform::NotOpened::Why::not_a_file:
            return "it is not a file";
        case platform::NotOpened::Why::unreadable:
            return reason_of(content);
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
// take it for a case), the inputs of the list on the standard input as much
// as those of the command line. Empty when it can.
std::string output_over_inputs(const fs::path& output, const InputList& listed) {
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
    for (const BatchInput& c : listed.cases) {
        std::error_code ec;
        if (c.problem.empty() && (folded(c.file) == name || fs::is_symlink(c.file, ec)) &&
            full_path(c.file) == target) {
            return "the results file " + path_text(output) + " is the input " + c.name;
        }
    }
    for (const fs::path& input : listed.directories) {
        if (lies_within(target, full_path(input))) {
            return "the results file " + path_text(output) + " lies in the input directory " +
                   path_text(input);
        }
    }
    return {};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Beside the rows that a run keeps in NAME.partial, the library that wrote
// them, so that --resume knows the build; said where it cannot be written,
// since a resume then cannot tell.
void keep_library_record(const fs::path& kept, const std::vector<LibraryRecord>& libraries,
                         ErrorLog& log) {
    const fs::path record = library_record_file(kept);
    if (libraries.empty()) {
        // A record left from another file of that name would speak for these rows.
        std::error_code ignored;
        fs::remove(record, ignored);
        return;
    }
    if (auto written = platform::replace_file(record, library_record_text(libraries)); !written) {
        log.show("the record of the library of " + path_text(kept) + " could not be written to " +
                 path_text(record) + ": " + output_text(reason_of(written)));
    }
}

// A stopped run does not take the place of its results file: the rows so
// far, stopped ones included, are kept beside it, where --resume takes them
// up again.
void keep_stopped_results(ResultsFile& file, const fs::path& output,
                          const std::vector<LibraryRecord>& libraries, ErrorLog& log) {
    auto kept = file.keep_beside();
    if (auto* problem = std::get_if<std::string>(&kept)) {
        log.show("the results file " + path_text(output) + " was not replaced; the rows so far " +
                 "could not be kept: " + output_text(*problem));
        return;
    }
    const std::optional<fs::path>& name = std::get<std::optional<fs::path>>(kept);
    if (!name) return;  // a device or FIFO, which has every row already
    keep_library_record(*name, libraries, log);
    log.show("the results file " + path_text(output) + " was not replaced; the rows so far, " +
             "stopped ones included, are in " + path_text(*name) + ": --resume " +
             path_text(*name) + " runs the cases left");
}

}  // namespace

unsigned workers_within_open_file_limit(unsigned wanted) {
    wanted = std::max(1u, wanted);
    const std::optional<std::size_t> room = platform::open_file_room();
    if (!room) return wanted;
    // Kept free for what the batch opens besides its workers: an input being
    // read, the results file, the baseline, the lists of processes.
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

    // Everything that can make the batch pointless is looked at first.
    if (options.cases_per_worker > 1 && options.isolation &&
        *options.isolation != Isolation::process) {
        log.show("--cases-per-worker " + std::to_string(options.cases_per_worker) +
                 " lets cases share one load of the library, which --isolation " +
                 std::string(isolation_name(*options.isolation)) + " would not: it goes with " +
                 "--isolation process only");
        return kCannotRun;
    }
    if (options.isolation == Isolation::fork && fresh_isolation() != Isolation::fork) {
        log.show(
            "--isolation fork: this system makes no copy of a running process; its fresh "
            "mode is --isolation " +
            std::string(isolation_name(fresh_isolation())));
        return kCannotRun;
    }
    std::vector<ResultRow> baseline;
    if (options.compare) {
        FileBytes content = read_file_bytes(*options.compare);
        if (!content) {
            log.show("the baseline " + path_text(*options.compare) +
                     " cannot be read: " + file_problem(content));
            return kCannotRun;
        }
        auto rows = rows_from_csv(*content);
        if (auto* problem = std::get_if<std::string>(&rows)) {
            log.show("the baseline " + path_text(*options.compare) +
                     " is no results file: " + *problem);
            return kCannotRun;
        }
        baseline = std::move(std::get<std::vector<ResultRow>>(rows));
    }
    std::vector<ResultRow> resumed;
    std::vector<LibraryRecord> resumed_libraries;  // as the record beside it names them
    if (options.resume) {
        const std::string name = "the results file to resume " + path_text(*options.resume);
        FileBytes content = read_file_bytes(*options.resume);
        if (!content) {
            log.show(name + " cannot be read: " + file_problem(content));
            return kCannotRun;
        }
        auto rows = rows_to_resume(*content);
        if (auto* problem = std::get_if<std::string>(&rows)) {
            log.show(name + " is no results file of " + kProgramName + ": " + *problem);
            return kCannotRun;
        }
        resumed = std::move(std::get<std::vector<ResultRow>>(rows));
        // Rows of a run that named its cases with "\\" on Windows meet them
        // as the cases are named now.
        for (ResultRow& row : resumed) row[Column::CASE] = case_name(row[Column::CASE]);
        auto libraries = libraries_beside(*options.resume);
        if (auto* problem = std::get_if<std::string>(&libraries)) {
            log.show(name + " cannot serve: " + output_text(*problem));
            return kCannotRun;
        }
        resumed_libraries = std::move(std::get<std::vector<LibraryRecord>>(libraries));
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
    // The windowed program's choice where none is named; the workers load
    // the file chosen here, unless it is the loader's to find by name.
    const platform::FilePlaces places = platform::file_places(program.parent_path());
    const LibraryLocation location = locate_library(places, library);
    if (!library && location.file.has_parent_path()) library = location.file;
    // The build whose rows this run writes, for the records that merge and
    // --resume check; unknown where the library is left to the system's
    // search.
    std::vector<LibraryRecord> libraries;
    if ((options.output || options.resume) && library) {
        auto record = library_record_of(*library);
        if (auto* r = std::get_if<LibraryRecord>(&record)) libraries.push_back(std::move(*r));
    }
    if (options.path_file && !fs::is_regular_file(*options.path_file, ec)) {
        log.show("the path file " + path_text(*options.path_file) + " is not a file");
        return kCannotRun;
    }
    if (options.shard && !options.output) {
        log.show("--shard needs -o FILE: the record that a merge needs goes beside the file");
        return kCannotRun;
    }
    const std::size_t case_inputs = static_cast<std::size_t>(
        std::count(options.inputs.begin(), options.inputs.end(), kStandardInputName));
    const bool list_on_standard_input =
        options.files_from && *options.files_from == fs::path(kStandardInputName);
    if (case_inputs > 1 || (case_inputs == 1 && list_on_standard_input)) {
        log.show(case_inputs > 1 ? "- is given " + std::to_string(case_inputs) +
                                       " times: the standard input holds one case"
                                 : "--files-from - and the input - would both read the "
                                   "standard input: it holds either the list or one case");
        return kCannotRun;
    }
    std::istringstream list_file;
    std::istream* list = list_on_standard_input ? options.standard_input : nullptr;
    if (options.files_from && !list_on_standard_input) {
        FileBytes content = read_file_bytes(*options.files_from);
        if (!content) {
            log.show("the list of inputs " + path_text(*options.files_from) +
                     " cannot be read: " + file_problem(content));
            return kCannotRun;
        }
        list_file.str(*std::move(content));
        list = &list_file;
    }
    const InputList listed = list_inputs(options.inputs, list);
    if (!listed.missing.empty()) {
        for (const std::string& name : listed.missing) log.show(name + ": there is no such file");
        return kCannotRun;
    }
    if (listed.cases.empty()) {
        log.show("no case was found" + (listed.empty_directories.empty()
                                            ? std::string()
                                            : " in " + joined(listed.empty_directories)));
        return kCannotRun;
    }
    for (const std::string& dir : listed.empty_directories) log.show("no case was found in " + dir);

    // A shard runs its share of every case found, in the order of one run.
    std::vector<BatchInput> shard_inputs;
    std::optional<ShardRecord> shard_record;
    if (options.shard) {
        std::vector<std::string> names;
        for (const BatchInput& input : listed.cases) names.push_back(input.name);
        shard_record = ShardRecord{*options.shard,
                                   names.size(),
                                   inputs_fingerprint(names),
                                   "",
                                   shard_places(names, *options.shard),
                                   {}};
        // The names as the case column holds them.
        std::vector<std::string> rows;
        for (std::size_t place : shard_record->places) {
            shard_inputs.push_back(listed.cases[place]);
            rows.push_back(listed.cases[place].name);
        }
        shard_record->rows = inputs_fingerprint(rows);
    }
    const std::vector<BatchInput>& inputs = options.shard ? shard_inputs : listed.cases;

    // The rows that a resumed run keeps, at the places of their cases; the
    // other cases run.
    std::vector<std::optional<ResultRow>> kept(inputs.size());
    if (options.resume) {
        std::vector<std::string> names;
        for (const BatchInput& input : inputs) names.push_back(input.name);
        auto placed = finished_rows_at_cases(resumed, names);
        if (auto* problem = std::get_if<std::string>(&placed)) {
            log.show("the results file to resume " + path_text(*options.resume) +
                     " cannot serve: " + *problem);
            return kCannotRun;
        }
        kept = std::move(std::get<std::vector<std::optional<ResultRow>>>(placed));
        // Rows of another build beside this one's would read as one run of
        // one build: a regression could hide in the mixture.
        const bool keeps_rows =
            std::any_of(kept.begin(), kept.end(), [](const auto& row) { return row.has_value(); });
        if (keeps_rows) {
            const std::vector<LibraryRecord> others = other_libraries(libraries, resumed_libraries);
            if (!others.empty() && !options.allow_mixed_libraries) {
                log.show("the results file to resume " + path_text(*options.resume) +
                         " comes from another library, " + library_description(others.front()) +
                         ", than this run's, " + library_description(libraries.front()) + "; " +
                         kAllowMixedLibraries + " resumes it all the same");
                return kCannotRun;
            }
            if (!libraries.empty()) add_libraries(libraries, resumed_libraries);
        }
    }
    std::vector<std::size_t> to_run;  // the places of the cases that run
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!kept[i]) to_run.push_back(i);
    }

    // A library that no worker could load is told once, and nothing is
    // written: a results file of nothing but its failures would serve as
    // nobody's baseline.
    if (!to_run.empty()) {
        if (auto failure = library_load_failure(
                program, library.value_or(fs::path()),
                std::chrono::milliseconds(std::llround(options.timeout_seconds * 1000.0)))) {
            log.show(*failure);
            return kCannotRun;
        }
    }
    std::optional<ResultsFile> file;
    if (options.output) {
        if (std::string problem = output_over_inputs(*options.output, listed); !problem.empty()) {
            log.show(problem);
            return kCannotRun;
        }
        auto opened = ResultsFile::open(*options.output);
        if (auto* problem = std::get_if<std::string>(&opened)) {
            log.show("the results file " + path_text(*options.output) +
                     " cannot be written: " + output_text(*problem));
            return kCannotRun;
        }
        file.emplace(std::move(std::get<ResultsFile>(opened)));
    }
    // The differences file and the report page are refused before any case
    // runs, as the results file is, and take their places at the end.
    std::optional<ComparisonFiles> comparison_files;
    {
        auto opened = ComparisonFiles::open(options.differences, options.report);
        if (auto* problem = std::get_if<std::string>(&opened)) {
            log.show(*problem);
            return kCannotRun;
        }
        comparison_files.emplace(std::move(std::get<ComparisonFiles>(opened)));
    }
    // The results go to the file, else to the standard output unless it
    // carries the report of a comparison.
    std::ostream* stream = file || options.compare ? nullptr : &out;
    auto write_results = [&](std::string_view text) {
        if (file) file->add(text);
        // Flushed to a reader that may watch it grow.
        if (stream) stream->write(text.data(), static_cast<std::streamsize>(text.size())).flush();
    };
    ScratchRoot scratch(options.scratch_dir);
    if (scratch.path().empty()) {
        log.show(options.scratch_dir ? "no directory for the workers could be made in " +
                                           path_text(*options.scratch_dir)
                                     : std::string("no directory for the workers could be made "
                                                   "in the temporary directory"));
        return kCannotRun;
    }

    const CalculationCase base =
        options.data_dir ? base_case({*options.data_dir, options.path_file}, log)
                         : base_case({program.parent_path(), options.path_file,
                                      configuration_directories(
                                          places, location.from == LibraryLocation::From::StandIn)},
                                     log);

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

    write_results(csv_line(header_fields()));
    std::vector<ResultRow> current;
    std::size_t failed = 0, stopped = 0, kept_count = 0;
    // Every row goes out in the order of the cases, the kept ones and those
    // of this run alike, as one run that was never stopped writes them.
    std::size_t next_place = 0;
    auto emit = [&](ResultRow row) {
        if (row.failed()) ++failed;
        if (row.stopped()) ++stopped;
        write_results(csv_line(row_fields(row)));
        if (options.compare || options.report) current.push_back(std::move(row));
        ++next_place;
    };
    auto emit_kept_until = [&](std::size_t place) {
        while (next_place < place) {
            ++kept_count;
            emit(std::move(*kept[next_place]));  // which moves on to the next place
        }
    };
    emit_kept_until(to_run.empty() ? inputs.size() : to_run.front());

    auto stopping = [stop] { return stop && stop->load() != 0; };
    // Cases whose reading the stop cut short: stopped rows, not failed ones,
    // since nothing is wrong with them.
    std::vector<std::atomic<bool>> cut_by_stop(to_run.size());
    BatchCallbacks callbacks;
    callbacks.prepare = [&](std::size_t k) {
        const BatchInput& input = inputs[to_run[k]];
        BatchCase bc{input.name, std::string()};
        if (stopping()) return bc;  // its row is a stopped one anyway
        try {
            if (!input.problem.empty()) {
                bc.input = input.problem;
            } else if (input.standard_input) {
                std::string text;
                if (options.standard_input) {
                    text.assign(std::istreambuf_iterator<char>(*options.standard_input),
                                std::istreambuf_iterator<char>());
                }
                bc.input = read_case(std::move(text), base, stopping);
            } else {
                bc.input = read_case(input.file, base, stopping);
            }
        } catch (const std::bad_alloc&) {
            // One case that the memory does not suffice for fails alone.
            bc.input = std::string(kNoMemoryForCase);
        }
        if (std::holds_alternative<std::string>(bc.input) && stopping()) cut_by_stop[k] = true;
        return bc;
    };
    callbacks.taken = [&](const BatchCase& bc) {
        if (auto* problem = std::get_if<std::string>(&bc.input)) {
            if (!stopping()) log.show(bc.name + ": " + output_text(*problem));
        }
    };
    std::size_t ran = 0;
    callbacks.row = [&](const ResultRow& row_of_run) {
        // Rows come in the order of the cases.
        const std::size_t k = ran++;
        ResultRow row = row_of_run;
        if (cut_by_stop[k] && row.failed()) {
            row = stopped_row(row[Column::CASE], kStoppedReason);
        }
        row[Column::RELATIVE_PATH] = inputs[to_run[k]].relative;
        // A case's name and path are file names: written as the system gave
        // their bytes, so that --resume and merge meet them again whatever
        // their character set. The library's texts leave in the output's.
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            const Column column{c};
            if (column != Column::CASE && column != Column::RELATIVE_PATH) {
                row.values[c] = output_text(row.values[c]);
            }
        }
        // This run's library is the first of the list.
        if (!libraries.empty() && libraries.front().version.empty() && row.ran()) {
            libraries.front().version = row[Column::VERSION_NO];
        }
        emit(std::move(row));
        emit_kept_until(k + 1 < to_run.size() ? to_run[k + 1] : inputs.size());
    };
    callbacks.progress = [&](const Progress& p) { log.progress(p); };
    callbacks.notice = [&](const std::string& text) { log.show(text); };
    callbacks.stop = stop;
    if (!to_run.empty()) run_batch(to_run.size(), settings, callbacks);
    const int stop_signal = stop ? stop->load() : 0;

    if (stream && !stream->flush()) {
        log.show("the results could not be written to the standard output");
        return kCannotRun;
    }
    if (file) {
        if (auto problem = file->flush()) {
            log.show("the results could not be written to " + path_text(*options.output) + ": " +
                     output_text(*problem));
            return kCannotRun;
        }
        if (!stop_signal) {
            if (auto problem = file->complete()) {
                // A finished run is not thrown away because its file could
                // not take the old one's place (held open by another
                // program, made immutable): its rows are kept as a stop
                // keeps them.
                std::string said = "the results could not be put in place as " +
                                   path_text(*options.output) + ": " + output_text(*problem);
                auto kept = file->keep_beside();
                if (auto* name = std::get_if<std::optional<fs::path>>(&kept); name && *name) {
                    keep_library_record(**name, libraries, log);
                    said += "; every row is in " + path_text(**name) + ": --resume " +
                            path_text(**name) + " writes the results file from it";
                } else if (auto* reason = std::get_if<std::string>(&kept)) {
                    said += "; the rows could not be kept: " + output_text(*reason);
                }
                log.show(said);
                return kCannotRun;
            }
            // The record of a shard beside its results; a results file of
            // a whole run keeps none from an earlier shard run, which would
            // let a merge take it for a shard.
            const fs::path record = shard_record_file(*options.output);
            if (shard_record) shard_record->libraries = libraries;
            if (auto problem = file->streaming()
                                   ? std::nullopt
                                   : record_mixed_libraries(*options.output, libraries)) {
                log.show(output_text(*problem));
                return kCannotRun;
            }
            if (libraries.size() > 1) {
                log.show("the rows come from " + std::to_string(libraries.size()) +
                         " different libraries, as " +
                         path_text(library_record_file(*options.output)) + " says");
            }
            if (shard_record) {
                if (auto written = platform::replace_file(record, shard_record_text(*shard_record));
                    !written) {
                    log.show("the record of the shard could not be written to " +
                             path_text(record) + ": " + output_text(reason_of(written)));
                    return kCannotRun;
                }
            } else {
                std::error_code ignored;
                fs::remove(record, ignored);
            }
        }
    }
    std::string summary = std::to_string(inputs.size() - stopped) + " done";
    if (kept_count) {
        summary +=
            " (" + std::to_string(kept_count) + " kept from " + path_text(*options.resume) + ")";
    }
    summary += ", " + std::to_string(failed) + " failed";
    if (stopped) summary += ", " + std::to_string(stopped) + " stopped";
    int status = failed == 0 ? kAllRan : kSomethingDiffers;
    std::vector<Difference> differences;
    if (options.compare && !stop_signal) {
        differences = compare_runs(baseline, current, options.tolerance);
        if (comparison_files->differences_on_standard_output()) {
            out << differences_csv(differences);
        } else {
            out << comparison_report(differences, current.size());
        }
        out.flush();
        // A report that did not reach its reader is no verdict on the build.
        if (!out) {
            log.show("the report of the comparison could not be written to the standard output");
            return kCannotRun;
        }
        summary += ", " + std::to_string(differing_cases(differences)) + " differing";
        status = differences.empty() ? kAllRan : kSomethingDiffers;
    }
    if (!stop_signal) {
        ReportSubject subject;
        subject.current = std::move(current);
        if (options.compare) {
            subject.baseline = std::move(baseline);
            subject.baseline_file = path_text(*options.compare);
        }
        subject.differences = std::move(differences);
        subject.tolerances = options.tolerance;
        if (options.report) {
            for (const BatchInput& input : inputs) subject.case_files.push_back(input.file);
            fs::path page_directory = options.report->parent_path();
            if (page_directory.empty()) page_directory = ".";
            std::error_code ec;
            subject.page_directory = fs::weakly_canonical(page_directory, ec);
            if (ec) subject.page_directory = fs::absolute(page_directory, ec).lexically_normal();
            subject.made = made_cases(subject.case_files);
        }
        subject.library = library_name(location);
        if (auto problem = comparison_files->complete(subject)) {
            log.show(*problem);
            return kCannotRun;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log.summary(summary + ", in " +
                (seconds < 60 ? picture_formatted(seconds, "#0.0") + " s" : clock_text(seconds)) +
                // A run that tested no library of the user's says so.
                (location.from == LibraryLocation::From::StandIn
                     ? "; library: " + library_name(location)
                     : std::string()));
    if (stop_signal) {
        log.show("stopped by " + platform::signal_text(stop_signal));
        if (file) keep_stopped_results(*file, *options.output, libraries, log);
        return stopped_status(stop_signal);
    }
    return status;
}

}  // namespace fsf::batch
