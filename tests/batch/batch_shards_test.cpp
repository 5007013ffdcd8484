// One batch over several machines: --shard K/N runs a share of the cases,
// `merge` joins the shards' results into the file that one run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch_test_support.h"
#include "shards.h"

namespace fsf::batch {
namespace {

using namespace fsf::batch::test;

// Checks how a batch is divided into shards and joined again, first through the functions and then
// by running the program. shard_from_text reads K/N, shard_places picks the cases of that share,
// and a shard run writes its results file with a record beside it, named after it with .shard. The
// merge relies on these records: they tell which shard a file is, which inputs it was cut from,
// which places its rows take and which library made them. The Inputs struct sets up the cases and
// runs the program in its scratch directory, and the file of one undivided run serves as the
// measure for a merge.
TEST(BatchShards, AShardIsKOfNWithKFromOneToN) {
    struct Row {
        std::string text;
        std::size_t index, count;  // 0 for text that is no shard
    };
    // K counts from 1 and may equal N, so 4/4 is good while 0/4 and 5/4 are not. The whole text
    // has to fit: a sign, a leading blank or a trailing letter is refused, not skipped.
    const std::vector<Row> table = {{"1/4", 1, 4},  {"4/4", 4, 4}, {"1/1", 1, 1}, {"12/30", 12, 30},
                                    {"0/4", 0, 0},  {"5/4", 0, 0}, {"1/0", 0, 0}, {"2", 0, 0},
                                    {"2/", 0, 0},   {"/3", 0, 0},  {"a/4", 0, 0}, {"1/4x", 0, 0},
                                    {"-1/4", 0, 0}, {" 1/4", 0, 0}};
    for (const Row& r : table) {
        auto shard = shard_from_text(r.text);
        if (r.index == 0) {
            ASSERT_TRUE(shard.failed()) << r.text;
            EXPECT_NE(fsf::reason_of(shard).find("is no shard K/N"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(shard) << r.text;
        EXPECT_EQ(shard->index, r.index) << r.text;
        EXPECT_EQ(shard->count, r.count) << r.text;
    }
}

TEST(BatchShards, TheSharesFollowTheSortedNamesAndTakeEveryCaseOnce) {
    // In the order of one run, which need not be the sorted one.
    const std::vector<std::string> names = {"c", "a", "d", "b", "e"};
    // Sorted, the names a b c d e stand at places 1, 3, 0, 2, 4. The first half is a and b, the
    // second c, d and e. The places come back in ascending order, not in the order of the names.
    EXPECT_EQ(shard_places(names, {1, 2}), (std::vector<std::size_t>{1, 3}));     // a, b
    EXPECT_EQ(shard_places(names, {2, 2}), (std::vector<std::size_t>{0, 2, 4}));  // c, d, e
    EXPECT_EQ(shard_places(names, {1, 1}), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Goes beyond the five names, so that shares without a case are covered too.
    for (std::size_t n = 1; n <= 7; ++n) {
        std::vector<std::size_t> all;
        for (std::size_t k = 1; k <= n; ++k) {
            const std::vector<std::size_t> places = shard_places(names, {k, n});
            EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
            // No two shares differ by more than one case. With five names and n = 3 the bounds are
            // (5 + 3 - 1) / 3 = 2 and 5 / 3 = 1; with n = 7 they are 1 and 0.
            EXPECT_LE(places.size(), (names.size() + n - 1) / n) << k << "/" << n;
            EXPECT_GE(places.size(), names.size() / n) << k << "/" << n;
            all.insert(all.end(), places.begin(), places.end());
        }
        std::sort(all.begin(), all.end());
        // Put together and sorted, the shares give each place exactly once: a case taken twice or
        // left out would change the list.
        EXPECT_EQ(all, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << n;
    }
}

TEST(BatchShards, TheRecordReadsBackAndAnythingElseIsRefused) {
    // Shard 2 of 3 over 7 cases, with one fingerprint of all the inputs and one of the shard's own
    // rows, then the places of those rows in the whole run, and no library.
    const ShardRecord record{
        {2, 3}, 7, inputs_fingerprint({"x", "y"}), inputs_fingerprint({"y"}), {1, 4, 6}, {}};
    const std::string text = shard_record_text(record);
    auto back = shard_record_from_text(text);
    ASSERT_TRUE(back) << fsf::reason_of(back);
    const ShardRecord& r = *back;
    EXPECT_EQ(r.shard.index, 2u);
    EXPECT_EQ(r.shard.count, 3u);
    EXPECT_EQ(r.cases, 7u);
    EXPECT_EQ(r.inputs, record.inputs);
    EXPECT_EQ(r.rows, record.rows);
    EXPECT_EQ(r.places, record.places);
    // The order of the names counts, since the places in a record mean nothing for another order.
    // The next check holds that the border between names counts as well: "x", "y" is not "xy".
    EXPECT_NE(inputs_fingerprint({"x", "y"}), inputs_fingerprint({"y", "x"}));
    EXPECT_NE(inputs_fingerprint({"x", "y"}), inputs_fingerprint({"xy"}));

    const std::string fp = record.inputs;
    const std::string rows = "\nrows " + record.rows;
    // After the empty text, each entry spoils one thing: a shard out of range, a count that is no
    // number, a fingerprint too short, a separator, a missing line or one too many. Places count
    // from 0, so with 7 cases the place 7 is already past the end.
    for (const std::string& bad : std::vector<std::string>{
             std::string(""),
             "fieldstrength-batch shard 4/3\ncases 7\ninputs " + fp + rows + "\nplaces 1\n",
             "fieldstrength-batch shard 2/3\ncases x\ninputs " + fp + rows + "\nplaces 1\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs 12" + rows + "\nplaces 1\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + rows + "\nplaces 1 7\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + rows + "\nplaces 1,2\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + rows + "\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + rows + "\nplaces 1\nmore\n",
             // As an earlier version wrote it, without the names of its rows.
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + "\nplaces 1\n",
             "fieldstrength-batch shard 2/3\ncases 7\ninputs " + fp + "\nrows 12\nplaces 1\n",
         }) {
        EXPECT_TRUE(shard_record_from_text(bad).failed()) << bad;
    }
}

// Size and hash decide whether two records mean the same build. Path, time and version may differ,
// as they do for a copy on another machine.
TEST(BatchShards, TheLibrariesOfARecordReadBackAndAreOneBuildByTheirBytes) {
    const LibraryRecord a{"/x/libZIVIZ_O6.so", 1200, "2027-01-03T12:00:00Z", "0123456789abcdef",
                          "SI1.00"};
    LibraryRecord copy = a;  // on another machine, copied later, no row ran yet
    copy.file = "/elsewhere/lib with blanks.so";
    copy.time = "2027-01-04T08:00:00Z";
    copy.version.clear();
    // Same size but another hash, so the size alone cannot make two libraries one. The record
    // named longer below tries the reverse: same hash, other size.
    LibraryRecord other = a;
    other.hash = "fedcba9876543210";
    // A line end that the library wrote into VERSION_NO cannot cut the record.
    other.version = "V\n1.0";
    EXPECT_TRUE(same_library(a, copy));
    EXPECT_FALSE(same_library(a, other));
    LibraryRecord longer = a;
    longer.size = 1201;
    EXPECT_FALSE(same_library(a, longer));
    EXPECT_TRUE(other_libraries({a}, {copy}).empty());
    // Of the second list only the library that the first does not know is returned; the copy
    // counts as known.
    EXPECT_EQ(other_libraries({a}, {copy, other}).size(), 1u);
    // Either side without a record (a file of an earlier version): nothing to
    // hold against the other.
    EXPECT_TRUE(other_libraries({}, {other}).empty());
    EXPECT_TRUE(other_libraries({a}, {}).empty());

    // The first list has a path with blanks and an empty version, the second has two libraries and
    // a version with a line end. Both must survive a format that is written line by line.
    for (const std::vector<LibraryRecord>& libraries :
         {std::vector<LibraryRecord>{copy}, std::vector<LibraryRecord>{a, other}}) {
        ShardRecord record{{1, 2}, 3,        inputs_fingerprint({"x"}), inputs_fingerprint({"x"}),
                           {0},    libraries};
        auto back = shard_record_from_text(shard_record_text(record));
        ASSERT_TRUE(back) << fsf::reason_of(back);
        // The same library lines are used in two places, the record of a shard and the file beside
        // a merged result, so both ways are read back and held to the same values.
        auto beside = library_record_from_text(library_record_text(libraries));
        ASSERT_TRUE(beside) << fsf::reason_of(beside);
        for (const auto& read : {back->libraries, *beside}) {
            ASSERT_EQ(read.size(), libraries.size());
            for (std::size_t k = 0; k < read.size(); ++k) {
                EXPECT_EQ(read[k].file, libraries[k].file);
                EXPECT_EQ(read[k].size, libraries[k].size);
                EXPECT_EQ(read[k].time, libraries[k].time);
                EXPECT_EQ(read[k].hash, libraries[k].hash);
                // The line end read back as its escape.
                EXPECT_EQ(read[k].version,
                          same_library(libraries[k], other) ? "V\\n1.0" : libraries[k].version);
            }
        }
    }
    const std::string title = "fieldstrength-batch library\n";
    const std::string file = "library-file /x/l.so\n";
    // Among these are a title with no library after it, a library without the title, a missing or
    // short hash, the lines in another order and a line after the last.
    for (const std::string& bad : std::vector<std::string>{
             "",
             title,
             "library-file /x/l.so\nlibrary-size 1\n",
             title + file + "library-size 1\nlibrary-time t\n",
             title + file + "library-size x\nlibrary-time t\nlibrary-hash 0123456789abcdef\n",
             title + file + "library-size 1\nlibrary-time t\nlibrary-hash 0123\n",
             title + "library-size 1\n" + file,
             title + file + "library-size 1\nlibrary-time t\nlibrary-hash 0123456789abcdef\nmore\n",
         }) {
        EXPECT_TRUE(library_record_from_text(bad).failed()) << bad;
    }
}

// Eleven cases in two directories, and what one run over them writes.
struct Inputs {
    ScratchDir dir{"shards"};
    Inputs() {
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        // Odd numbers go to a, even ones to b: five cases and six. The names run down from case_20
        // to case_10 while the value in the case goes up, so each case has a value of its own.
        for (int i = 0; i < 11; ++i) {
            write_power_case(
                dir / (i % 2 ? "a" : "b") / ("case_" + std::to_string(20 - i) + ".txt"),
                "00" + std::to_string(10 + i) + ".0", i % 3);
        }
    }
    ProgramRun batch(std::vector<std::string> arguments) {
        // The directories are given as b, then a, so the order of the run is not the sorted order
        // by which the shares are cut. A merge that merely strung the shards together would not
        // give the file of one run.
        arguments.insert(arguments.begin(), {"b", "a", "--library", CRASH_LIBRARY, "-q"});
        return run_program(arguments, dir.path(), cd(dir.path()));
    }
    ProgramRun merge(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "merge");
        return run_program(arguments, dir.path(), cd(dir.path()));
    }
    // Writes the file that a merge has to match byte for byte. It checks with EXPECT because
    // ASSERT returns without a value and so does not compile in a function that returns a string.
    std::string one_run() {
        ProgramRun whole = batch({"-o", "whole.csv"});
        EXPECT_EQ(whole.status, 0) << whole.err;
        return file_bytes(dir / "whole.csv");
    }
};

// The shards are run with two workers and merged in two orders. Neither may show in the result,
// since the records and not the order of the arguments say where a row belongs.
TEST(BatchShards, TheMergedShardsAreTheFileOfOneRun) {
    Inputs in;
    const std::string whole = in.one_run();
    ASSERT_EQ(csv_records(whole).size(), 11u);
    std::size_t rows = 0;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "s" + std::to_string(k) + ".csv";
        ProgramRun run = in.batch({"--shard", std::to_string(k) + "/4", "-o", name, "-j", "2"});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto records = csv_records(file_bytes(in.dir / name));
        // 11 cases in 4 shares leave at least 11 / 4 = 2 to each; the sum below shows that none is
        // lost or run twice.
        EXPECT_GE(records.size(), 2u);
        rows += records.size();
        ASSERT_TRUE(fs::exists(in.dir / (name + ".shard")));
    }
    EXPECT_EQ(rows, 11u);
    // In any order of the shards.
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"s1.csv", "s2.csv", "s3.csv", "s4.csv"},
          std::vector<std::string>{"s3.csv", "s1.csv", "s4.csv", "s2.csv"}}) {
        std::vector<std::string> arguments = order;
        arguments.insert(arguments.end(), {"-o", "all.csv"});
        ProgramRun merged = in.merge(arguments);
        EXPECT_EQ(merged.status, 0) << merged.err;
        // A merge with nothing to remark on stays silent.
        EXPECT_EQ(merged.err, "");
        EXPECT_EQ(file_bytes(in.dir / "all.csv"), whole);
        // Removed so that the next order cannot pass on the file that this one wrote.
        fs::remove(in.dir / "all.csv");
    }
}

TEST(BatchShards, MoreSharesThanCasesLeaveSomeEmpty) {
    Inputs in;
    const std::string whole = in.one_run();
    std::vector<std::string> names;
    for (int k = 1; k <= 13; ++k) {
        names.push_back("s" + std::to_string(k) + ".csv");
        // With 13 shares for 11 cases at least two are empty. Such a run still succeeds and still
        // writes its file and record, as the merge wants all 13 shards.
        ProgramRun run = in.batch({"--shard", std::to_string(k) + "/13", "-o", names.back()});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The first share is one of the empty ones: its file has no row.
    EXPECT_EQ(csv_records(file_bytes(in.dir / "s1.csv")).size(), 0u);
    names.insert(names.end(), {"-o", "all.csv"});
    ProgramRun merged = in.merge(names);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(file_bytes(in.dir / "all.csv"), whole);
}

TEST(BatchShards, AMergeRefusesShardsThatDoNotMakeOneRun) {
    Inputs in;
    for (int k = 1; k <= 3; ++k) {
        ProgramRun run =
            in.batch({"--shard", std::to_string(k) + "/3", "-o", "s" + std::to_string(k) + ".csv"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Both are good results that do not belong with s1 to s3: a share of another division, and a
    // whole run, which has no record.
    ASSERT_EQ(in.batch({"--shard", "1/2", "-o", "halves1.csv"}).status, 0);
    ASSERT_EQ(in.batch({"-o", "whole.csv"}).status, 0);
    // A run over one case more.
    write_power_case(in.dir / "a" / "case_99.txt", "0042.0");
    // The right number, 3/3, but cut from twelve cases instead of eleven. Only the fingerprint of
    // the inputs tells it from s3.csv.
    ASSERT_EQ(in.batch({"--shard", "3/3", "-o", "other3.csv"}).status, 0);
    // A results file that was a shard's once, then a whole run's.
    ASSERT_EQ(in.batch({"--shard", "2/3", "-o", "again2.csv"}).status, 0);
    // The whole run must take away the record left by the shard run before it. If that stayed, the
    // file would pass for shard 2/3 while holding the rows of all cases.
    ASSERT_EQ(in.batch({"-o", "again2.csv"}).status, 0);
    EXPECT_FALSE(fs::exists(in.dir / "again2.csv.shard"));

    struct Refusal {
        std::vector<std::string> shards;
        std::string said;
    };
    // The text is looked for within the error output, so it need only be the part that tells one
    // refusal from another.
    const std::vector<Refusal> table = {
        {{"s1.csv", "s2.csv", "s1.csv", "s3.csv"}, "s1.csv and s1.csv are both shard 1/3"},
        {{"s1.csv", "s3.csv"}, "cases are missing: no shard 2/3 is given"},
        {{"s1.csv", "s2.csv", "other3.csv"}, "s1.csv and other3.csv come from different inputs"},
        {{"s1.csv", "s2.csv", "halves1.csv"}, "divide the cases differently"},
        {{"s1.csv", "whole.csv", "s3.csv"}, "a results file of a run with --shard has one"},
        {{"s1.csv", "again2.csv", "s3.csv"}, "a results file of a run with --shard has one"},
        {{"s1.csv", "nothing.csv"}, "there is no such file"},
    };
    for (const Refusal& r : table) {
        std::vector<std::string> arguments = r.shards;
        arguments.insert(arguments.end(), {"-o", "all.csv"});
        ProgramRun merged = in.merge(arguments);
        EXPECT_EQ(merged.status, kCannotRun) << r.said;
        EXPECT_NE(merged.err.find(r.said), std::string::npos) << merged.err;
        // A refused merge leaves no file behind, so nobody can take a partial result for a whole
        // one.
        EXPECT_FALSE(fs::exists(in.dir / "all.csv")) << r.said;
    }
    // A shard whose rows were cut short.
    const std::string s2 = file_bytes(in.dir / "s2.csv");
    // Drops the last row whole. The search starts at size - 2 to skip the final line end, finds
    // the one before it and keeps it. The file is still good CSV, so only the count in its record
    // shows the loss.
    write_file(in.dir / "s2.csv", s2.substr(0, s2.rfind('\n', s2.size() - 2) + 1));
    ProgramRun cut = in.merge({"s1.csv", "s2.csv", "s3.csv", "-o", "all.csv"});
    EXPECT_EQ(cut.status, kCannotRun);
    EXPECT_NE(cut.err.find("its record names"), std::string::npos) << cut.err;
    // And the options of a shard run.
    ProgramRun no_file = in.batch({"--shard", "1/3"});
    EXPECT_EQ(no_file.status, kCannotRun);
    EXPECT_NE(no_file.err.find("--shard needs -o FILE"), std::string::npos) << no_file.err;
    ProgramRun bad = in.batch({"--shard", "4/3", "-o", "x.csv"});
    EXPECT_EQ(bad.status, kCannotRun);
    EXPECT_NE(bad.err.find("is no shard K/N"), std::string::npos) << bad.err;
}

// A shard's file whose rows are not the ones its run wrote: each would have
// merged into a file with cases twice and others missing.
TEST(BatchShards, AMergeRefusesAShardWhoseRowsAreNotTheCasesOfItsRecord) {
    Inputs in;
    const std::string whole = in.one_run();
    for (int k = 1; k <= 3; ++k) {
        ProgramRun run =
            in.batch({"--shard", std::to_string(k) + "/3", "-o", "s" + std::to_string(k) + ".csv"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::string s2 = file_bytes(in.dir / "s2.csv");
    // The second and third share are used because they have equally many rows: put in the place of
    // s2, the rows of s3 cannot be caught by their number.
    const std::string s3 = file_bytes(in.dir / "s3.csv");
    // 11 cases in three shares: 3, 4 and 4 rows.
    ASSERT_EQ(csv_records(s2).size(), csv_records(s3).size());
    const std::size_t first_end = s2.find('\n') + 1;  // the header's end
    const std::size_t second_end = s2.find('\n', first_end) + 1;
    const std::size_t third_end = s2.find('\n', second_end) + 1;
    const std::string head = s2.substr(0, first_end);
    // Each piece keeps its line end, so the pieces can be strung together in any order and still
    // make good CSV.
    const std::string row_a = s2.substr(first_end, second_end - first_end);
    const std::string row_b = s2.substr(second_end, third_end - second_end);
    const std::string rest = s2.substr(third_end);
    std::string renamed = s2;
    // The search starts behind the header, so the first case name is the one changed. The new text
    // has the same length and differs only in its capitals.
    const std::size_t name_at = renamed.find("case_", first_end);
    renamed.replace(name_at, 5, "CASE_");
    // The number of rows is the same in each variant, the last having row_a in the place of row_b.
    // So a count does not catch them; the names and their order have to be checked.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"another shard's rows", s3},
        {"rows reordered", head + row_b + row_a + rest},
        {"a case renamed", renamed},
        {"a row twice", head + row_a + row_a + rest},
    };
    for (const auto& [what, bytes] : table) {
        write_file(in.dir / "s2.csv", bytes);
        ProgramRun merged = in.merge({"s1.csv", "s2.csv", "s3.csv", "-o", "all.csv"});
        EXPECT_EQ(merged.status, kCannotRun) << what;
        EXPECT_NE(merged.err.find("s2.csv does not hold the cases that its record"),
                  std::string::npos)
            << what << ": " << merged.err;
        EXPECT_FALSE(fs::exists(in.dir / "all.csv")) << what;
    }
    // With the original bytes back and the record untouched, the same command succeeds, so the
    // refusals came from the rows alone.
    write_file(in.dir / "s2.csv", s2);
    ProgramRun merged = in.merge({"s1.csv", "s2.csv", "s3.csv", "-o", "all.csv"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(file_bytes(in.dir / "all.csv"), whole);
}

// Shards of two builds of the library: merged, one file would hold two
// VERSION_NOs and read as one run of one build.
TEST(BatchShards, AMergeRefusesShardsOfDifferentLibrariesUnlessAllowed) {
    Inputs in;
    // The stand-in, the same build copied to another place (another
    // machine's), and another build.
    // Each named as the batch names what it loads, made absolute.
    const std::string stand_in = fs::absolute(STAND_IN_LIBRARY).string();
    const std::string copy = (in.dir / "elsewhere" / "libZIVIZ_O6.so").string();
    fs::create_directories(in.dir / "elsewhere");
    // The same bytes at another path, which has to count as the same library.
    fs::copy_file(stand_in, copy);
    const std::string other = fs::absolute(CRASH_LIBRARY).string();
    // Does not go through in.batch, which fixes the library; here each shard names its own.
    auto shard = [&](const std::string& which, const std::string& library,
                     const std::string& name) {
        ProgramRun run = run_program({"b", "a", "-q", "--library", library, "--data-dir",
                                      in.dir.string(), "--shard", which, "-o", name},
                                     in.dir.path(), cd(in.dir.path()));
        EXPECT_EQ(run.status, 0) << run.err;
    };
    shard("1/2", stand_in, "s1.csv");
    shard("2/2", copy, "s2.csv");
    // Shard 2/2 a second time, under another name and with the other library, so that s1.csv can
    // be merged with either.
    shard("2/2", other, "s2x.csv");
    const std::string record = file_bytes(in.dir / "s1.csv.shard");
    // The line ends on both sides hold the record to the exact path, with nothing before or after
    // it on the line.
    EXPECT_NE(record.find("\nlibrary-file " + stand_in + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nlibrary-version SI1.00\n"), std::string::npos) << record;

    ProgramRun same = in.merge({"s1.csv", "s2.csv", "-o", "all.csv"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.err, "");
    const std::string one_build = file_bytes(in.dir / "all.csv");
    // The file beside the result is written only when libraries were mixed; its absence means one
    // build.
    EXPECT_FALSE(fs::exists(in.dir / "all.csv.library"));
    fs::remove(in.dir / "all.csv");

    ProgramRun mixed = in.merge({"s1.csv", "s2x.csv", "-o", "all.csv"});
    EXPECT_EQ(mixed.status, kCannotRun);
    EXPECT_NE(
        mixed.err.find("s1.csv and s2x.csv come from different libraries: " + stand_in + " ("),
        std::string::npos)
        << mixed.err;
    EXPECT_NE(mixed.err.find(" and " + other + " ("), std::string::npos) << mixed.err;
    EXPECT_NE(mixed.err.find("--allow-mixed-libraries merges them all the same"), std::string::npos)
        << mixed.err;
    EXPECT_FALSE(fs::exists(in.dir / "all.csv"));

    // Allowed, the rows are merged and the file beside them says whose they are.
    ProgramRun allowed =
        in.merge({"s1.csv", "s2x.csv", "-o", "all.csv", "--allow-mixed-libraries"});
    // The option turns the refusal into a remark: the merge succeeds, yet the error output and the
    // .library file both tell that two libraries are in it.
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(csv_records(file_bytes(in.dir / "all.csv")).size(), 11u);
    const std::string said = file_bytes(in.dir / "all.csv.library");
    EXPECT_TRUE(
        said.starts_with("fieldstrength-batch library\n"
                         "mixed-libraries allowed by --allow-mixed-libraries\n"))
        << said;
    EXPECT_NE(said.find("library-file " + stand_in + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("library-file " + other + "\n"), std::string::npos) << said;
    EXPECT_NE(allowed.err.find("the rows come from 2 different libraries, as all.csv.library says"),
              std::string::npos)
        << allowed.err;
    // Merged again of one build, the file no longer speaks of two.
    ProgramRun again = in.merge({"s1.csv", "s2.csv", "-o", "all.csv"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(file_bytes(in.dir / "all.csv"), one_build);
    EXPECT_FALSE(fs::exists(in.dir / "all.csv.library"));

    // A record of an earlier version names no library: nothing to hold
    // against the other shard.
    std::string old = file_bytes(in.dir / "s2x.csv.shard");
    // Erases from the first library line to the end of the text. That leaves a whole record,
    // because the libraries are its last lines.
    old.erase(old.find("library-file "));
    write_file(in.dir / "s2x.csv.shard", old);
    // The same two files that were refused above now merge without the option, since an unknown
    // library is not held to be a different one.
    ProgramRun unknown = in.merge({"s1.csv", "s2x.csv", "-o", "old.csv"});
    EXPECT_EQ(unknown.status, 0) << unknown.err;
}

}  // namespace
}  // namespace fsf::batch
