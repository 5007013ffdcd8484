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
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fsf::batch {

struct Shard {
    std::size_t index = 1;  // K, from 1
    std::size_t count = 1;  // N
};
// "K/N" with 1 <= K <= N; the reason otherwise.
std::variant<Shard, std::string> shard_from_text(std::string_view text);

// The places (in the order of one run) of the cases that `shard` runs among
// the cases named `names`: the K-th of N runs of the list sorted by name,
// as even as they divide, so that the runs of one set of inputs on N
// machines take every case once whatever order each found them in.
std::vector<std::size_t> shard_places(const std::vector<std::string>& names, const Shard& shard);

// The names of all cases, as one text that differs for any other set.
std::string inputs_fingerprint(const std::vector<std::string>& names);

// What FILE.shard holds.
struct ShardRecord {
    Shard shard;
    std::size_t cases = 0;  // of the whole run
    std::string inputs;     // inputs_fingerprint() of the whole run
    // inputs_fingerprint() of the case column of its rows, as written.
    std::string rows;
    std::vector<std::size_t> places;
};
std::string shard_record_text(const ShardRecord& record);
std::variant<ShardRecord, std::string> shard_record_from_text(std::string_view text);

// Where the record of a shard's results file stands.
std::filesystem::path shard_record_file(const std::filesystem::path& results);

// `fieldstrength-batch merge`: the results files of every shard of one set
// of inputs joined, in the order of one run, into `output`, written whole or
// not at all. Refused (kCannotRun, the reason on `err`) when a file or its
// record cannot be read, the shards come from different inputs or
// different divisions, a file's rows are not the cases its record names,
// two hold the same case, or a case is in none.
int merge_program(const std::vector<std::filesystem::path>& shards,
                  const std::filesystem::path& output, std::ostream& err);

}  // namespace fsf::batch
