/*
 * Divides a batch's cases into shards, keeps the records that describe each shard and the
 * libraries behind its results, and merges finished shards into one results file. shard_places
 * decides which cases a shard runs, and the shard record stores those places with fingerprints of
 * the names. merge_shards reads each results file with its record, checks that they belong to one
 * division, puts the rows back in run order, compares the libraries and writes the output last.
 * The later steps rely on the earlier checks for non-empty lists and valid indexes, so their order
 * matters.
 */
#include "shards.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "batch_inputs.h"
#include "csv.h"
#include "item_reader.h"
#include "output_text.h"
#include "platform_text.h"
#include "replace_file.h"
#include "result_row.h"

namespace fsf::batch {

namespace fs = std::filesystem;

namespace {

// The writers and the readers below share these texts, so changing one makes existing records
// unreadable. The keys end in a space, so that what follows a key is the bare value.
constexpr std::string_view kRecordTitle = "fieldstrength-batch shard ";
constexpr std::string_view kLibraryTitle = "fieldstrength-batch library";
// The line in a record of more than one library saying that the user allowed
// them to be mixed.
constexpr std::string_view kMixedLine = "mixed-libraries allowed by --allow-mixed-libraries";
constexpr std::string_view kFileKey = "library-file ";
constexpr std::string_view kSizeKey = "library-size ";
constexpr std::string_view kTimeKey = "library-time ";
constexpr std::string_view kHashKey = "library-hash ";
constexpr std::string_view kVersionKey = "library-version ";

// Accepts digits alone: a sign, a space, trailing characters as in "12a", an empty text or a
// number too large for size_t all give nullopt.
std::optional<std::size_t> whole_number(std::string_view text) {
    std::size_t value = 0;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value);
    if (ec != std::errc{} || end != last || text.empty()) return std::nullopt;
    return value;
}

std::string shard_text(const Shard& s) {
    return std::to_string(s.index) + "/" + std::to_string(s.count);
}

// Splits text into lines; a last line without a line break counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The pieces are views into the text, which must outlive them. "a\nb" and "a\nb\n" both give
    // two lines, while an empty line in the middle is kept as an empty piece.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// 64-bit FNV-1a as 16 hexadecimal digits. It guards against accidents (a
// different build, a different set of names), not against forgery.
class Fingerprint {
  public:
    void add(std::string_view bytes) {
        // Reading each byte as unsigned keeps values above 127 from being sign-extended, which
        // would make the hash depend on the platform's char type. The multiplication wraps modulo
        // 2^64, as the algorithm requires.
        for (unsigned char ch : bytes) {
            hash_ ^= ch;
            hash_ *= 1099511628211ull;
        }
    }
    std::string text() const {
        static const char* digits = "0123456789abcdef";
        std::string out(16, '0');
        std::uint64_t h = hash_;
        // Fills from the last digit backwards, four bits at a time. Leading zeros stay, so the
        // text always has the 16 characters that the record readers check for.
        for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = digits[h & 15];
        return out;
    }

  private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// A file's time in UTC, e.g. "2027-01-03T12:34:56Z", so that people can
// compare it across machines.
std::string utc_text(fs::file_time_type time) {
    using namespace std::chrono;
    // Rounds down, also for times before 1970, so that the remainder within the day is never
    // negative.
    const auto seconds = floor<std::chrono::seconds>(file_clock::to_sys(time));
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(static_cast<int>(date.year())) + "-" +
           two(static_cast<unsigned>(date.month())) + "-" + two(static_cast<unsigned>(date.day())) +
           "T" + two(clock.hours().count()) + ":" + two(clock.minutes().count()) + ":" +
           two(clock.seconds().count()) + "Z";
}

// Writes the file name and the VERSION_NO (which comes from the library)
// with control characters escaped, since a line break in either would split
// the record.
std::string library_lines(const std::vector<LibraryRecord>& libraries) {
    std::string out;
    // Several libraries in one record are there because mixing was allowed, and the record says so
    // on its first library line.
    if (libraries.size() > 1) out += std::string(kMixedLine) + "\n";
    for (const LibraryRecord& l : libraries) {
        // The file line has to come first for each library, because libraries_of_lines starts a
        // new entry when it meets one.
        out += std::string(kFileKey) + terminal_text(l.file) + "\n";
        out += std::string(kSizeKey) + std::to_string(l.size) + "\n";
        out += std::string(kTimeKey) + l.time + "\n";
        out += std::string(kHashKey) + l.hash + "\n";
        if (!l.version.empty()) out += std::string(kVersionKey) + terminal_text(l.version) + "\n";
    }
    return out;
}

// Reads the libraries from `lines`, where each library starts with its file
// line. Fails when a line belongs to no library or is of an unknown kind, or
// when a library lacks its size, time or hash.
Outcome<std::vector<LibraryRecord>> libraries_of_lines(const std::vector<std::string_view>& lines) {
    std::vector<LibraryRecord> out;
    std::vector<int> seen;  // per library: which of size, time and hash were found
    for (std::string_view line : lines) {
        // Returns what follows the key, or nullopt if the line does not start with it.
        auto after = [&](std::string_view key) -> std::optional<std::string_view> {
            if (!line.starts_with(key)) return std::nullopt;
            return line.substr(key.size());
        };
        if (line == kMixedLine) continue;
        if (auto file = after(kFileKey)) {
            out.push_back({std::string(*file), 0, {}, {}, {}});
            seen.push_back(0);
            continue;
        }
        if (out.empty()) return Failure{"the line \"" + std::string(line) + "\" names no library"};
        LibraryRecord& l = out.back();
        // A size that is no whole number fails this test, matches none of the later keys either
        // and so ends in the failure below. A hash of the wrong length takes the same way.
        if (auto size = after(kSizeKey); size && whole_number(*size)) {
            l.size = *whole_number(*size);
            seen.back() |= 1;
        } else if (auto time = after(kTimeKey)) {
            l.time = std::string(*time);
            seen.back() |= 2;
        } else if (auto hash = after(kHashKey); hash && hash->size() == 16) {
            l.hash = std::string(*hash);
            seen.back() |= 4;
        } else if (auto version = after(kVersionKey)) {
            l.version = std::string(*version);
        } else {
            return Failure{"the line \"" + std::string(line) + "\" is none of a library's"};
        }
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Size, time and hash set the bits 1, 2 and 4, so 7 means that all three were found. A
        // library with size and hash but no time has 5 and is refused. The version is optional and
        // has no bit.
        if (seen[k] != 7) {
            return Failure{"the library " + out[k].file + " lacks its size, time or hash"};
        }
    }
    return out;
}

// What a merge reads from one shard: its record and its rows.
struct ShardFile {
    fs::path file;
    ShardRecord record;
    // The data rows without the header. Once read_shard has returned, rows[k] belongs to the case
    // at record.places[k].
    std::vector<std::vector<std::string>> rows;
};

Outcome<ShardFile> read_shard(const fs::path& file) {
    const std::string name = path_text(file);
    auto problem_of = [](const FileBytes& content) { return not_opened_text(content.failure()); };
    const fs::path record_file = shard_record_file(file);
    // The record is read before the results, so that a plain results file without one is refused
    // with a message that says what is missing.
    FileBytes record_bytes = read_file_bytes(record_file);
    if (!record_bytes) {
        return Failure{"the record of the shard " + name + ", " + path_text(record_file) +
                       ", cannot be read (" + problem_of(record_bytes) +
                       "): a results file of a run with --shard has one"};
    }
    auto record = shard_record_from_text(*record_bytes);
    if (!record) {
        return Failure{path_text(record_file) + " is no record of a shard: " + reason_of(record)};
    }
    FileBytes csv = read_file_bytes(file);
    if (!csv) return Failure{"the shard " + name + " cannot be read: " + problem_of(csv)};
    CsvRecords records = read_csv_records(*csv);
    // A merge needs finished files, so a cut last record is an error here, unlike in a resume,
    // which drops it and runs the case again.
    const bool whole =
        !records.open_quote_line && std::all_of(records.records.begin(), records.records.end(),
                                                [](const CsvRecord& r) { return r.ended; });
    if (!whole || records.records.empty() || records.records.front().fields != header_fields()) {
        return Failure{"the shard " + name + " is no complete results file of " +
                       std::string("fieldstrength-batch")};
    }
    ShardFile out{file, std::move(*record), {}};
    for (std::size_t k = 1; k < records.records.size(); ++k) {
        out.rows.push_back(std::move(records.records[k].fields));
    }
    // rows_in_run_order walks rows and places with one index, so the two must be equally long.
    if (out.rows.size() != out.record.places.size()) {
        return Failure{"the shard " + name + " holds " + std::to_string(out.rows.size()) +
                       " rows, its record names " + std::to_string(out.record.places.size()) +
                       " cases"};
    }
    std::vector<std::string> names;
    for (const std::vector<std::string>& row : out.rows) {
        // The case name is the first column, so the front field identifies the row.
        names.push_back(row.empty() ? std::string() : row.front());
    }
    // record.rows is a fingerprint of the case names in row order, not the rows themselves. Equal
    // counts alone would not show that two rows were swapped, which would put their results at
    // each other's places.
    if (inputs_fingerprint(names) != out.record.rows) {
        return Failure{"the shard " + name + " does not hold the cases that its record " +
                       path_text(record_file) +
                       " names, in that order: its rows were copied from another file, "
                       "reordered or renamed"};
    }
    return out;
}

}  // namespace

// "3/8" gives index 3 and count 8. "0/4", "5/4", "3" and "1/2/3" are refused, the last because
// "2/3" is no whole number. A count of 0 cannot pass either, since K would have to be both at
// least 1 and at most 0, so shard_places can divide by the count.
Outcome<Shard> shard_from_text(std::string_view text) {
    const std::size_t slash = text.find('/');
    const auto k = whole_number(text.substr(0, slash));
    const auto n =
        slash == std::string_view::npos ? std::nullopt : whole_number(text.substr(slash + 1));
    if (!k || !n || *k < 1 || *k > *n) {
        return Failure{"\"" + std::string(text) + "\" is no shard K/N with K from 1 to N"};
    }
    return Shard{*k, *n};
}

// Sorts the indexes by name and takes one slice of them, so the share depends on the names more
// than on the order in which the inputs were given. The stable sort keeps equal names in run
// order. The shard's index must be from 1 to its count.
std::vector<std::size_t> shard_places(const std::vector<std::string>& names, const Shard& shard) {
    std::vector<std::size_t> sorted(names.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    const std::size_t n = names.size();
    // Each slice ends where the next begins, so no case is lost or held twice. Ten names in three
    // shards give the slices 0 to 3, 3 to 6 and 6 to 10, each without its end. With fewer names
    // than shards, some slices are empty.
    const std::size_t begin = (shard.index - 1) * n / shard.count;
    const std::size_t end = shard.index * n / shard.count;
    std::vector<std::size_t> places(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                    sorted.begin() + static_cast<std::ptrdiff_t>(end));
    // Returns the share to run order, since the slice was in name order.
    std::sort(places.begin(), places.end());
    return places;
}

// Depends on the order of the names as well as on the names. The lists "ab", "c" and "a", "bc"
// differ because the line feed falls in another place. read_shard uses it on the names found in a
// shard's rows.
std::string inputs_fingerprint(const std::vector<std::string>& names) {
    // Hash the names in order, each followed by a line feed so that
    // different splits of the same characters give different fingerprints.
    Fingerprint f;
    for (const std::string& name : names) {
        f.add(name);
        f.add("\n");
    }
    return f.text();
}

// File name, time and version are left out on purpose: a copy of the same build in another folder
// or with a new time counts as the same library.
bool same_library(const LibraryRecord& a, const LibraryRecord& b) {
    return a.size == b.size && a.hash == b.hash;
}

Outcome<LibraryRecord> library_record_of(const fs::path& library) {
    const FileBytes content = read_file_bytes(library);
    if (!content) {
        return Failure{
            "the library " + path_text(library) + " cannot be read: " +
            (reason_of(content).empty() ? std::string("it is not a file") : reason_of(content))};
    }
    LibraryRecord out;
    out.file = path_text(library);
    out.size = content->size();
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(library, ec);
    // A time that cannot be read does not fail the record, since same_library does not look at it.
    // The version stays empty here and can be filled in later by add_libraries.
    out.time = ec ? std::string("unknown") : utc_text(time);
    Fingerprint f;
    f.add(*content);
    out.hash = f.text();
    return out;
}

std::string library_description(const LibraryRecord& l) {
    return l.file + " (" + std::to_string(l.size) + " bytes, modified " + l.time + ", hash " +
           l.hash + (l.version.empty() ? std::string() : ", VERSION_NO \"" + l.version + "\"") +
           ")";
}

// Keeps one entry per build, in the order first met, with the file name and time of that first
// entry. Only a missing version is taken over from a later record of the same build.
void add_libraries(std::vector<LibraryRecord>& libraries, const std::vector<LibraryRecord>& more) {
    for (const LibraryRecord& m : more) {
        auto same = std::find_if(libraries.begin(), libraries.end(),
                                 [&](const LibraryRecord& l) { return same_library(l, m); });
        if (same == libraries.end()) {
            libraries.push_back(m);
        } else if (same->version.empty()) {
            same->version = m.version;
        }
    }
}

std::vector<LibraryRecord> other_libraries(const std::vector<LibraryRecord>& ours,
                                           const std::vector<LibraryRecord>& theirs) {
    std::vector<LibraryRecord> out;
    // With no library known on our side there is nothing to differ from, so the answer is empty
    // even if theirs names some. Callers must not read an empty answer as proof that the libraries
    // are the same.
    if (ours.empty()) return out;
    for (const LibraryRecord& t : theirs) {
        if (std::none_of(ours.begin(), ours.end(),
                         [&](const LibraryRecord& o) { return same_library(o, t); })) {
            add_libraries(out, {t});
        }
    }
    return out;
}

// Five lines in fixed order, which shard_record_from_text reads by their number, then the
// libraries. The places 0, 4 and 7 give "places 0 4 7"; a shard without cases writes the bare word
// "places", which reads back as an empty list.
std::string shard_record_text(const ShardRecord& record) {
    std::string out = std::string(kRecordTitle) + shard_text(record.shard) + "\n";
    out += "cases " + std::to_string(record.cases) + "\n";
    out += "inputs " + record.inputs + "\n";
    out += "rows " + record.rows + "\n";
    out += "places";
    for (std::size_t p : record.places) out += " " + std::to_string(p);
    return out + "\n" + library_lines(record.libraries);
}

Outcome<ShardRecord> shard_record_from_text(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    auto value = [&](std::size_t line, std::string_view key) -> std::optional<std::string_view> {
        if (line >= lines.size() || lines[line].substr(0, key.size()) != key) return std::nullopt;
        return lines[line].substr(key.size());
    };
    ShardRecord r;
    const auto title = value(0, kRecordTitle);
    if (!title) return Failure{"its first line is no title of a shard"};
    auto shard = shard_from_text(*title);
    if (!shard) return shard.failure();
    r.shard = *shard;
    const auto cases = value(1, "cases ");
    if (!cases || !whole_number(*cases)) return Failure{"its second line gives no cases"};
    r.cases = *whole_number(*cases);
    const auto inputs = value(2, "inputs ");
    // 16 is the length of a fingerprint's text; the characters themselves are not examined.
    if (!inputs || inputs->size() != 16) return Failure{"its third line gives no inputs"};
    r.inputs = std::string(*inputs);
    const auto rows = value(3, "rows ");
    if (!rows || rows->size() != 16) return Failure{"its fourth line gives no rows"};
    r.rows = std::string(*rows);
    auto places = value(4, "places");
    if (!places) return Failure{"its fifth line gives no places"};
    // The library lines follow; a record from an earlier version has none.
    auto libraries =
        libraries_of_lines(std::vector<std::string_view>(lines.begin() + 5, lines.end()));
    if (!libraries) return libraries.failure();
    r.libraries = std::move(*libraries);
    // Consumes " 0 4 7" from the front, one space and one number at a time. Two spaces in a row
    // leave an empty number, which whole_number refuses.
    while (!places->empty()) {
        if (places->front() != ' ') return Failure{"its places are no numbers"};
        places->remove_prefix(1);
        const std::size_t end = std::min(places->find(' '), places->size());
        const auto place = whole_number(places->substr(0, end));
        // Places serve as indexes into lists of r.cases entries in rows_in_run_order, so each must
        // be smaller than that number.
        if (!place || *place >= r.cases) return Failure{"its places are no places of its cases"};
        r.places.push_back(*place);
        places->remove_prefix(end);
    }
    return r;
}

fs::path shard_record_file(const fs::path& results) {
    fs::path out = results;
    // Appends to the full name instead of replacing the extension: "a.csv" gets "a.csv.shard" and
    // cannot clash with the record of "a.txt".
    out += ".shard";
    return out;
}

fs::path library_record_file(const fs::path& results) {
    fs::path out = results;
    out += ".library";
    return out;
}

std::string library_record_text(const std::vector<LibraryRecord>& libraries) {
    return std::string(kLibraryTitle) + "\n" + library_lines(libraries);
}

Outcome<std::vector<LibraryRecord>> library_record_from_text(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.empty() || lines.front() != kLibraryTitle) {
        return Failure{"its first line is no title of a library's record"};
    }
    auto libraries =
        libraries_of_lines(std::vector<std::string_view>(lines.begin() + 1, lines.end()));
    // Unlike a shard record, which may list no libraries, this record exists to name them, so an
    // empty list is a failure.
    if (libraries && libraries->empty()) return Failure{"it names no library"};
    return libraries;
}

Outcome<std::vector<LibraryRecord>> libraries_beside(const fs::path& results) {
    const fs::path record = library_record_file(results);
    const FileBytes content = read_file_bytes(record);
    // Falls back to the shard record only if the library record is missing; one that exists but
    // cannot be read is reported below. If the shard record cannot be read or parsed either, the
    // list is empty, meaning that no library is known.
    if (!content && content.failure().why == platform::NotOpened::Why::missing) {
        // A shard's complete results record their library in the shard
        // record instead.
        const FileBytes shard = read_file_bytes(shard_record_file(results));
        if (!shard) return std::vector<LibraryRecord>();
        auto parsed = shard_record_from_text(*shard);
        return parsed ? parsed->libraries : std::vector<LibraryRecord>();
    }
    if (!content) {
        return Failure{
            "the record of its library " + path_text(record) + " cannot be read: " +
            (reason_of(content).empty() ? std::string("it is not a file") : reason_of(content))};
    }
    auto libraries = library_record_from_text(*content);
    if (!libraries) {
        return Failure{path_text(record) + " is no record of a library: " + reason_of(libraries)};
    }
    return libraries;
}

Outcome<> record_mixed_libraries(const fs::path& results,
                                 const std::vector<LibraryRecord>& libraries) {
    const fs::path record = library_record_file(results);
    if (libraries.size() > 1) {
        if (auto written = platform::replace_file(record, library_record_text(libraries));
            !written) {
            return Failure{"the record of its libraries could not be written to " +
                           path_text(record) + ": " + reason_of(written)};
        }
        return {};
    }
    // With one library or none, no record is kept. One left from earlier results of the same name
    // has to go, because libraries_beside would read it first and credit the new rows to the old
    // libraries.
    std::error_code ignored;
    fs::remove(record, ignored);
    return {};
}

namespace {

// Reads the shards of one run completely, in the order given.
Outcome<std::vector<ShardFile>> read_shards(const std::vector<fs::path>& files) {
    std::vector<ShardFile> shards;
    for (const fs::path& file : files) {
        auto shard = read_shard(file);
        if (!shard) return shard.failure();
        shards.push_back(std::move(*shard));
    }
    // The steps after this take the front of the list, so it must not be empty.
    if (shards.empty()) return Failure{"no shard to merge"};
    return shards;
}

// Checks that every shard comes from the same inputs divided the same way,
// and that no share is given twice.
Outcome<> one_division(const std::vector<ShardFile>& shards) {
    const ShardRecord& first = shards.front().record;
    std::map<std::size_t, const ShardFile*> by_index;
    for (const ShardFile& s : shards) {
        const ShardRecord& r = s.record;
        const std::string names =
            path_text(shards.front().file) + " and " + path_text(s.file) + " ";
        // Equal case counts also make the places of all shards valid in the lists that
        // rows_in_run_order sizes by the first shard.
        if (r.cases != first.cases || r.inputs != first.inputs) {
            return Failure{names + "come from different inputs"};
        }
        if (r.shard.count != first.shard.count) {
            return Failure{names + "divide the cases differently: shards " +
                           shard_text(first.shard) + " and " + shard_text(r.shard)};
        }
        // emplace leaves an existing entry alone, so on a repeated index `at` still points to the
        // earlier file, which the message names first.
        auto [at, fresh] = by_index.emplace(r.shard.index, &s);
        if (!fresh) {
            return Failure{path_text(at->second->file) + " and " + path_text(s.file) +
                           " are both shard " + shard_text(r.shard)};
        }
    }
    return {};
}

using Row = std::vector<std::string>;

// The rows of all shards in single-run order. Fails unless every case is held
// by exactly one shard and every share is present.
Outcome<std::vector<const Row*>> rows_in_run_order(const std::vector<ShardFile>& shards) {
    const ShardRecord& first = shards.front().record;
    // The pointers refer to rows inside `shards`, which must stay alive and unchanged until the
    // merged text is built. A null entry means that no shard has claimed the place yet.
    std::vector<const Row*> rows(first.cases, nullptr);
    std::vector<const ShardFile*> holder(first.cases, nullptr);
    std::set<std::size_t> given;
    for (const ShardFile& s : shards) {
        given.insert(s.record.shard.index);
        for (std::size_t k = 0; k < s.rows.size(); ++k) {
            const std::size_t place = s.record.places[k];
            if (rows[place]) {
                return Failure{path_text(holder[place]->file) + " and " + path_text(s.file) +
                               " both hold the case " +
                               (s.rows[k].empty() ? std::string() : s.rows[k].front())};
            }
            rows[place] = &s.rows[k];
            holder[place] = &s;
        }
    }
    std::string missing;
    for (std::size_t k = 1; k <= first.shard.count; ++k) {
        if (!given.count(k)) {
            missing += (missing.empty() ? "" : ", ") + shard_text({k, first.shard.count});
        }
    }
    const std::size_t unheld =
        static_cast<std::size_t>(std::count(rows.begin(), rows.end(), nullptr));
    // Absent shards are reported before unclaimed cases, as they explain them. Ten cases in three
    // shards without the second give "3 cases are missing: no shard 2/3 is given". A share that
    // holds no cases must be given too.
    if (!missing.empty()) {
        return Failure{std::to_string(unheld) + " cases are missing: no shard " + missing +
                       " is given"};
    }
    if (unheld) return Failure{std::to_string(unheld) + " cases are in no shard"};
    return rows;
}

// The library builds that the shards' rows come from. Rows of two builds in
// one file would look like a single run of a single build, so they are
// refused unless the user allowed the mix.
Outcome<std::vector<LibraryRecord>> libraries_of_shards(const std::vector<ShardFile>& shards,
                                                        bool allow_mixed_libraries) {
    std::vector<LibraryRecord> libraries;
    const ShardFile* first_known = nullptr;
    for (const ShardFile& s : shards) {
        // Empty until some shard has named a library, so first_known is set whenever this finds a
        // difference. Shards whose records name no library pass without comparison.
        const std::vector<LibraryRecord> others = other_libraries(libraries, s.record.libraries);
        if (!others.empty() && !allow_mixed_libraries) {
            return Failure{
                path_text(first_known->file) + " and " + path_text(s.file) +
                " come from different libraries: " + library_description(libraries.front()) +
                " and " + library_description(others.front()) + "; " + kAllowMixedLibraries +
                " merges them all the same"};
        }
        if (!first_known && !s.record.libraries.empty()) first_known = &s;
        add_libraries(libraries, s.record.libraries);
    }
    // The loop has already refused a shard that adds a build to those known, so more than one
    // build here means that the first shard to name any brought them all.
    if (libraries.size() > 1 && !allow_mixed_libraries) {
        // A single shard can already mix builds if a resume was allowed to.
        return Failure{path_text(first_known->file) +
                       " holds rows of different libraries: " + library_description(libraries[0]) +
                       " and " + library_description(libraries[1]) + "; " + kAllowMixedLibraries +
                       " merges them all the same"};
    }
    return libraries;
}

// Replaces `output` with the merged results in one step, then writes the
// record of their libraries beside it.
Outcome<> write_merged(const fs::path& output, const std::vector<const Row*>& rows,
                       const std::vector<LibraryRecord>& libraries) {
    // The whole text is built in memory before the output is opened.
    std::string text = csv_line(header_fields());
    for (const Row* row : rows) text += csv_line(*row);
    auto opened = platform::FileReplacement::open(output, platform::Streams::allowed);
    if (!opened) {
        return Failure{"the results file " + path_text(output) +
                       " cannot be written: " + reason_of(opened)};
    }
    auto& file = *opened;
    Outcome<> done = file.write(text);
    // Puts the new file in place only after the write has succeeded. The library record follows
    // the commit, so it is never changed for results that were not replaced.
    if (done) done = file.commit();
    if (!done) {
        return Failure{"the results could not be put in place as " + path_text(output) + ": " +
                       reason_of(done)};
    }
    return record_mixed_libraries(output, libraries);
}

}  // namespace

// Returns the number of different libraries behind the merged rows: 0 if no shard names one, and
// more than 1 only if mixing was allowed. The output is not touched until all checks have passed.
Outcome<std::size_t> merge_shards(const std::vector<fs::path>& files, const fs::path& output,
                                  bool allow_mixed_libraries) {
    auto shards = read_shards(files);
    if (!shards) return shards.failure();
    if (auto divided = one_division(*shards); !divided) return divided.failure();
    auto rows = rows_in_run_order(*shards);
    if (!rows) return rows.failure();
    auto libraries = libraries_of_shards(*shards, allow_mixed_libraries);
    if (!libraries) return libraries.failure();
    if (auto written = write_merged(output, *rows, *libraries); !written) {
        return written.failure();
    }
    return libraries->size();
}

}  // namespace fsf::batch
