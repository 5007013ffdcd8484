// Spreading one batch over several machines: --shard K/N runs the K-th of N
// shares of the cases, and `merge` joins the N results files into the file a
// single run over the same inputs would have written.
//
// A shard's results file is an ordinary results file holding its cases in
// the order a single run would use. Everything else a merge needs goes into
// FILE.shard beside it, so that the results file itself stays identical in
// format to a normal one: which share it is, how many cases the whole run
// found, a fingerprint of their names, the index of each of its rows among
// all the cases, and a fingerprint of its own rows' names in order. The last
// one detects rows copied from another shard, reordered or renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace fsf::batch {

struct Shard {
    std::size_t index = 1;  // K, counting from 1
    std::size_t count = 1;  // N
};
// Reads "K/N", where 1 <= K <= N.
Outcome<Shard> shard_from_text(std::string_view text);

// The indexes, in single-run order, of the cases that `shard` runs. The names
// are sorted and cut into N nearly equal stretches, and shard K takes the
// K-th. Sorting means N machines given the same inputs run every case exactly
// once, whatever order each of them found the cases in.
std::vector<std::size_t> shard_places(const std::vector<std::string>& names, const Shard& shard);

// A fingerprint of the case names in their order; a different list of names
// gives a different fingerprint.
std::string inputs_fingerprint(const std::vector<std::string>& names);

// Identifies the build of the calculation library that a results file's rows
// came from. Two records are the same build when the file contents are the
// same, so a copy at another path or with another time stamp (as on another
// machine of a sharded run) counts as the same library.
struct LibraryRecord {
    std::string file;  // absolute path, as the run loaded it
    std::uintmax_t size = 0;
    std::string time;     // modification time, UTC
    std::string hash;     // hash of the file's contents, 16 hexadecimal digits
    std::string version;  // VERSION_NO of a row that ran; empty until one has
};
bool same_library(const LibraryRecord& a, const LibraryRecord& b);
// Describes the file `library`. The whole file is read to compute its hash.
Outcome<LibraryRecord> library_record_of(const std::filesystem::path& library);
// A one-line description for people: file, size, time, hash and VERSION_NO.
std::string library_description(const LibraryRecord& library);
// Adds `more` to `libraries`. A build that is already listed is not added
// again, but its entry gains the VERSION_NO if it had none.
void add_libraries(std::vector<LibraryRecord>& libraries, const std::vector<LibraryRecord>& more);

// The libraries in `theirs` that differ from every build in `ours`. Empty when
// either side does not know its library (a file written by an earlier version
// of the program, which recorded none).
std::vector<LibraryRecord> other_libraries(const std::vector<LibraryRecord>& ours,
                                           const std::vector<LibraryRecord>& theirs);

// The contents of FILE.shard.
struct ShardRecord {
    Shard shard;
    std::size_t cases = 0;  // number of cases in the whole run
    std::string inputs;     // inputs_fingerprint() of the whole run
    // inputs_fingerprint() of this shard's case column, as written.
    std::string rows;
    std::vector<std::size_t> places;
    // The library of the rows. There is more than one if a resume was allowed
    // to mix builds, and none in a record written by an earlier version.
    std::vector<LibraryRecord> libraries;
};
std::string shard_record_text(const ShardRecord& record);
Outcome<ShardRecord> shard_record_from_text(std::string_view text);

// The path of the shard record that belongs to a results file.
std::filesystem::path shard_record_file(const std::filesystem::path& results);

// For a results file that is not a shard's, FILE.library names the library of
// its rows. It is always written beside the rows a stopped run kept
// (FILE.partial), so that --resume knows which build wrote them. Beside a
// complete file it is written only when the rows mix builds, to record that.
std::filesystem::path library_record_file(const std::filesystem::path& results);
std::string library_record_text(const std::vector<LibraryRecord>& libraries);
Outcome<std::vector<LibraryRecord>> library_record_from_text(std::string_view text);
// The libraries recorded beside `results`, in FILE.library or else in the
// shard record FILE.shard. Returns none when there is no record (a file from
// an earlier version, or a run's saved standard output), and fails when a
// record exists but cannot be read or is not a valid record.
Outcome<std::vector<LibraryRecord>> libraries_beside(const std::filesystem::path& results);
// Writes FILE.library when `libraries` holds more than one build, and
// otherwise removes it, so that a stale record cannot describe new rows.
Outcome<> record_mixed_libraries(const std::filesystem::path& results,
                                 const std::vector<LibraryRecord>& libraries);

// The option that lets merge and --resume join rows of different builds.
inline constexpr const char* kAllowMixedLibraries = "--allow-mixed-libraries";

// `fieldstrength-batch merge`: joins the results files of all shards of one
// set of inputs into `output`, in single-run order. The output is written
// completely or not at all. Fails with the reason when a file or its record
// cannot be read, the shards come from different inputs or different
// divisions, a file's rows are not the cases its record names, two files hold
// the same case, or a case is missing; and, unless `allow_mixed_libraries`,
// when they come from different builds of the library. Returns how many
// builds the rows come from; more than one is only possible when mixing was
// allowed, and then FILE.library beside the output lists them all.
Outcome<std::size_t> merge_shards(const std::vector<std::filesystem::path>& shards,
                                  const std::filesystem::path& output,
                                  bool allow_mixed_libraries = false);

}  // namespace fsf::batch
