// One batch over several machines: --shard K/N runs the K-th of N shares of
// the cases, and `merge` joins the results files of the N runs into the one
// that a single run over the same inputs writes.
//
// A shard's results file is an ordinary results file of its cases, in the
// order of one run. Beside it, in FILE.shard, stands what a merge needs to
// know and the results file cannot say without being another file than one
// run writes: which share it is, how many cases the whole run found, a
// fingerprint of their names, the place of each of its rows among all
// cases, and a fingerprint of the names of its own rows in their order, so
// that rows copied from another shard, reordered or renamed are found.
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
    std::size_t index = 1;  // K, from 1
    std::size_t count = 1;  // N
};
// Reads "K/N", where 1 <= K <= N.
Outcome<Shard> shard_from_text(std::string_view text);

// The positions, in the order of one run, of the cases that `shard` runs.
// The names are sorted and cut into N stretches of nearly equal length, and
// shard K takes the K-th: N machines over the same inputs then run every
// case once, whatever order each of them found the cases in.
std::vector<std::size_t> shard_places(const std::vector<std::string>& names, const Shard& shard);

// A fingerprint of the case names in their order: another list of names
// gives another text.
std::string inputs_fingerprint(const std::vector<std::string>& names);

// The build of the calculation library that a results file's rows come
// from. Two records are the same build when the bytes are the same: a copy
// at another path or with another time (another machine of a sharded run)
// is the same library.
struct LibraryRecord {
    std::string file;  // as the run loaded it, absolute
    std::uintmax_t size = 0;
    std::string time;     // its modification time, UTC
    std::string hash;     // 16 hexadecimal digits of a hash of its bytes
    std::string version;  // VERSION_NO of a row that ran; empty before one has
};
bool same_library(const LibraryRecord& a, const LibraryRecord& b);
// The record of the file `library`, which is read whole for its hash.
Outcome<LibraryRecord> library_record_of(const std::filesystem::path& library);
// One line for a person: the file, its size, time, hash and VERSION_NO.
std::string library_description(const LibraryRecord& library);
// Adds `more` to `libraries`. A build that is listed already is not added
// again, but gains the VERSION_NO if its entry had none.
void add_libraries(std::vector<LibraryRecord>& libraries, const std::vector<LibraryRecord>& more);

// The libraries of `theirs` that are another build than every one of
// `ours`: empty when either side does not know its library (a file of an
// earlier version, which recorded none).
std::vector<LibraryRecord> other_libraries(const std::vector<LibraryRecord>& ours,
                                           const std::vector<LibraryRecord>& theirs);

// What FILE.shard holds.
struct ShardRecord {
    Shard shard;
    std::size_t cases = 0;  // of the whole run
    std::string inputs;     // inputs_fingerprint() of the whole run
    // inputs_fingerprint() of the case column of its rows, as written.
    std::string rows;
    std::vector<std::size_t> places;
    // The library of its rows; more than one where a resume was allowed to
    // mix builds; none in a record of an earlier version.
    std::vector<LibraryRecord> libraries;
};
std::string shard_record_text(const ShardRecord& record);
Outcome<ShardRecord> shard_record_from_text(std::string_view text);

// Where the record of a shard's results file stands.
std::filesystem::path shard_record_file(const std::filesystem::path& results);

// Beside a results file that is no shard's, FILE.library names the library
// of its rows: always beside the rows a stopped run kept (FILE.partial), so
// that --resume knows which build wrote them; beside a complete file only
// where it mixes builds, which it then says.
std::filesystem::path library_record_file(const std::filesystem::path& results);
std::string library_record_text(const std::vector<LibraryRecord>& libraries);
Outcome<std::vector<LibraryRecord>> library_record_from_text(std::string_view text);
// The libraries recorded beside `results`, in FILE.library or else in the
// record of a shard, FILE.shard: none where no record stands there
// (a file of an earlier version, or the standard output of a run, saved);
// refused when a record stands there but cannot be read or is no record.
Outcome<std::vector<LibraryRecord>> libraries_beside(const std::filesystem::path& results);
// FILE.library written with `libraries` where they are more than one build,
// else removed, so that an old one cannot speak for new rows.
Outcome<> record_mixed_libraries(const std::filesystem::path& results,
                                 const std::vector<LibraryRecord>& libraries);

// The option that lets merge and --resume join rows of different builds.
inline constexpr const char* kAllowMixedLibraries = "--allow-mixed-libraries";

// `fieldstrength-batch merge`: the results files of every shard of one set
// of inputs joined, in the order of one run, into `output`, written whole or
// not at all. Refused with the reason when a file or its record cannot be
// read, the shards come from different inputs or different divisions, a
// file's rows are not the cases its record names, two hold the same case, or
// a case is in none; and when they come from different builds of the
// library, unless `allow_mixed_libraries`. Returns how many builds the rows
// come from: more than one only where mixing was allowed, and then
// FILE.library beside the output names them all.
Outcome<std::size_t> merge_shards(const std::vector<std::filesystem::path>& shards,
                                  const std::filesystem::path& output,
                                  bool allow_mixed_libraries = false);

}  // namespace fsf::batch
