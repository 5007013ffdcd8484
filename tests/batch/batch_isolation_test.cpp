// How each case meets the library: a process per case, a copy of a worker
// per case (fork), or the library loaded afresh per case (reload). Whatever
// the mode, the results file is the same, and a library that keeps state
// between calls shows each case its first call.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "batch_run.h"
#include "batch_test_support.h"
#include "calculation_library.h"
#include "ziviz_o6.h"

namespace fsf::batch {
namespace {

using namespace fsf::batch::test;

// The fresh modes of this system.
std::vector<std::string> fresh_modes() {
    if (fresh_isolation() == Isolation::fork) return {"fork", "reload"};
    return {"reload"};
}

// Ten cases, each with results of its own, some in the same code of the
// table that the stateful library changes with each call.
void write_cases(const ScratchDir& dir) {
    fs::create_directories(dir / "cases");
    for (int i = 0; i < 10; ++i) {
        const std::string power = "00" + std::to_string(10 + (i % 4) * 27 + i) + ".0";
        write_power_case(dir / "cases" / ("case_" + std::to_string(i) + ".txt"), power.substr(0, 6),
                         i % 3);
    }
}

struct BatchRun {
    int status;
    std::string csv;
    std::string err;
};
BatchRun run(const ScratchDir& dir, const std::string& library, std::vector<std::string> options,
             const std::string& before = "") {
    std::vector<std::string> arguments = {"cases", "--library", library, "-o", "out.csv", "-q"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ProgramRun r = run_program(arguments, dir.path(), cd(dir.path()) + before);
    return {r.status, file_bytes(dir / "out.csv"), r.err};
}

// What the batch says, after the reason, when it gives up a fresh mode.
const std::string kFallback = ": every case left runs in a process of its own";

// How often `text` stands in `in`.
std::size_t occurrences(const std::string& in, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
    return n;
}

// The results of a library that keeps no state: what each case gives at the
// first call of a freshly loaded library.
std::string first_call_results(const ScratchDir& dir) {
    BatchRun plain = run(dir, CRASH_LIBRARY, {"--isolation", "process"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    return plain.csv;
}

TEST(BatchIsolation, EveryModeGivesEachCaseTheFirstCallOfAFreshLibrary) {
    ScratchDir dir("isolation_fresh");
    write_cases(dir);
    const std::string expected = first_call_results(dir);
    ASSERT_EQ(csv_records(expected).size(), 10u);

    std::vector<std::string> modes = fresh_modes();
    modes.push_back("process");
    for (const std::string& mode : modes) {
        for (const char* jobs : {"1", "3"}) {
            BatchRun r = run(dir, STATEFUL_LIBRARY, {"--isolation", mode, "-j", jobs});
            EXPECT_EQ(r.status, 0) << mode << " " << r.err;
            EXPECT_EQ(r.csv, expected) << mode << " -j " << jobs;
            // Fresh by its own way, not by falling back to a process per case.
            EXPECT_EQ(r.err.find(kFallback), std::string::npos) << mode << ": " << r.err;
            // What the library printed and left in its buffer comes out,
            // once for each case.
            EXPECT_EQ(occurrences(r.err, "the stateful library's call 0\n"), 10u)
                << mode << ": " << r.err;
        }
    }
    // The default is the system's fresh mode.
    BatchRun by_default = run(dir, STATEFUL_LIBRARY, {"-j", "2"});
    EXPECT_EQ(by_default.csv, expected);

    // The library does keep state: cases that share one load see it.
    BatchRun shared = run(dir, STATEFUL_LIBRARY, {"--cases-per-worker", "8", "-j", "1"});
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_NE(shared.csv, expected);
    auto rows = csv_records(shared.csv);
    ASSERT_EQ(rows.size(), 10u);
    auto first = csv_records(expected);
    EXPECT_EQ(rows[0], first[0]);  // the first call of the load
    for (std::size_t i = 1; i < 8; ++i) EXPECT_NE(rows[i], first[i]) << i;
    EXPECT_EQ(rows[8], first[8]);  // the first call of the second worker's load
}

// One worker's server answers every case of a long run, each with a fresh
// library and none of them handed to the fallback.
TEST(BatchIsolation, ALongRunOnOneWorkerMeetsAFreshLibraryInEveryCase) {
    ScratchDir dir("isolation_many");
    fs::create_directories(dir / "cases");
    constexpr std::size_t kCases = 90;
    for (std::size_t i = 0; i < kCases; ++i) {
        write_power_case(dir / "cases" / ("case_" + std::to_string(100 + i) + ".txt"), "0020.0");
    }
    for (const std::string& mode : fresh_modes()) {
        BatchRun r = run(dir, STATEFUL_LIBRARY, {"--isolation", mode, "-j", "1"});
        EXPECT_EQ(r.status, 0) << mode << " " << r.err;
        const auto rows = csv_records(r.csv);
        ASSERT_EQ(rows.size(), kCases) << mode;
        for (const auto& row : rows) EXPECT_EQ(row.at("status"), "ok") << mode << " " << r.err;
        EXPECT_EQ(occurrences(r.err, "the stateful library's call 0\n"), kCases) << mode;
        EXPECT_EQ(r.err.find(kFallback), std::string::npos) << mode << ": " << r.err;
    }
}

#if !defined(_WIN32)
// Fresh without a process per case: the loads and the processes that made
// them, counted by the library.
TEST(BatchIsolation, TheFreshModesLoadOncePerWorkerOrOncePerCaseInFewProcesses) {
    struct Expected {
        std::string mode;
        bool load_per_case;
        bool process_per_case;
    };
    const std::vector<Expected> table = {
        {"fork", false, false}, {"reload", true, false}, {"process", true, true}};
    for (const Expected& e : table) {
        ScratchDir dir("isolation_loads_" + e.mode);
        write_cases(dir);
        fs::create_directories(dir / "loads");
        BatchRun r = run(dir, STATEFUL_LIBRARY, {"--isolation", e.mode, "-j", "2"},
                         "BATCH_TEST_LOADS=" + quoted((dir / "loads").string()) + " ");
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> processes;
        std::size_t loads = 0;
        for (const auto& entry : fs::directory_iterator(dir / "loads")) {
            const std::string name = entry.path().filename().string();
            processes.insert(name.substr(0, name.find('_')));
            ++loads;
        }
        // One load more, in a process of its own, before any case: the
        // batch's look whether the library can be loaded at all.
        EXPECT_EQ(loads == 10 + 1, e.load_per_case) << e.mode << ": " << loads << " loads";
        EXPECT_EQ(processes.size() == 10 + 1, e.process_per_case)
            << e.mode << ": " << processes.size() << " processes";
        // Without a process per case: the look and the two workers at most,
        // however the cases fell between the workers (on a loaded machine
        // the first may have run them all before the second was ready).
        if (!e.process_per_case) {
            EXPECT_LE(processes.size(), 2u + 1) << e.mode << ": the two workers and the look";
            EXPECT_GE(processes.size(), 1u + 1) << e.mode << ": a worker and the look";
        }
        if (!e.load_per_case) {
            EXPECT_EQ(loads, processes.size()) << e.mode << ": one load in each process";
        }
    }
}
#endif

// Where the fresh state cannot be had, the batch says so once and runs a
// process per case: the same results file as ever.
TEST(BatchIsolation, ALibraryThatCannotBeHadFreshRunsAProcessPerCaseSaidOnce) {
    struct Fallback {
        std::string mode;
        std::string library;
        std::string said;
    };
    std::vector<Fallback> table = {
        {"reload", STAYS_LIBRARY, "the library stayed in the worker after it was unloaded"},
        {"reload", LOAD_THREAD_LIBRARY, "the library left a thread running"},
    };
    if (fresh_isolation() == Isolation::fork) {
        table.push_back(
            {"fork", LOAD_THREAD_LIBRARY, "the library started a thread while loading"});
        table.push_back({"fork", LOAD_FILE_LIBRARY, "the library opened a file while loading"});
    }
    ScratchDir dir("isolation_fallback");
    write_cases(dir);
    const std::string expected = first_call_results(dir);
    for (const Fallback& f : table) {
        BatchRun r = run(dir, f.library, {"--isolation", f.mode, "-j", "2"});
        EXPECT_EQ(r.status, 0) << f.library << " " << r.err;
        EXPECT_EQ(r.csv, expected) << f.library << " " << f.mode;
        // What the workers print shares the standard error: only the
        // message itself is one piece.
        EXPECT_EQ(occurrences(r.err, f.said + kFallback), 1u)
            << f.library << " " << f.mode << ": " << r.err;
        EXPECT_EQ(occurrences(r.err, kFallback), 1u) << r.err;
    }
}

// A crash or a hang ends its own case only; its row is the one that a
// process per case gives. The time limit leaves room for a worker's start
// under wine or the sanitizers on a busy machine.
TEST(BatchIsolation, ACrashOrHangInAFreshModeFailsItsCaseAlone) {
    struct Fault {
        std::string library;
        std::string reason_start;
    };
    const std::vector<Fault> table = {{CRASH_LIBRARY, "the worker ended by "},
                                      {HANG_LIBRARY, timeout_reason(kHangTimeout)}};
    for (const Fault& f : table) {
        ScratchDir dir("isolation_fault");
        write_cases(dir);
        write_power_case(dir / "cases" / "case_3b.txt", "0666.0");
        write_power_case(dir / "cases" / "case_7b.txt", "0666.0");
        BatchRun one_per_process =
            run(dir, f.library, {"--isolation", "process", "--timeout", hang_timeout_option()});
        EXPECT_EQ(one_per_process.status, 1) << one_per_process.err;
        auto rows = csv_records(one_per_process.csv);
        ASSERT_EQ(rows.size(), 12u);
        for (const auto& row : rows) {
            const bool faulty = row.at("case").find("b.txt") != std::string::npos;
            EXPECT_EQ(row.at("status"), faulty ? "failed" : "ok") << row.at("case");
            if (faulty) {
                EXPECT_EQ(row.at("reason").rfind(f.reason_start, 0), 0u) << row.at("reason");
            }
        }
        for (const std::string& mode : fresh_modes()) {
            for (const char* jobs : {"1", "2"}) {
                BatchRun r =
                    run(dir, f.library,
                        {"--isolation", mode, "--timeout", hang_timeout_option(), "-j", jobs});
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_EQ(r.csv, one_per_process.csv) << f.library << " " << mode << " -j " << jobs;
                EXPECT_EQ(r.err.find(kFallback), std::string::npos) << r.err;
            }
        }
    }
}

// What reload rests on: a library unloaded completely is gone from the
// program, and loaded again its data start afresh; one that stays is told.
TEST(BatchIsolation, AnUnloadedLibraryIsGoneAndLoadsAfreshUnlessItStays) {
    auto field_strength = [](SharedLibrary& library) {
        LibraryCells cells;
        cells.CMODE = 1;
        std::string record(ZIVIZ_O6_RECORD_LENGTH, ' ');
        record.replace(71, 6, "0010.0");
        const Outcome<> called = library.call(cells, record.data(), ZIVIZ_O6_RECORD_LENGTH);
        EXPECT_TRUE(called) << reason_of(called);
        return cells.FS;
    };
    SharedLibrary stateful = SharedLibrary::at_path(STATEFUL_LIBRARY);
    const float first = field_strength(stateful);
    EXPECT_NE(field_strength(stateful), first);  // it keeps state
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(stateful.unload_completely());
        EXPECT_EQ(field_strength(stateful), first);
    }
    SharedLibrary stays = SharedLibrary::at_path(STAYS_LIBRARY);
    const float at_first = field_strength(stays);
    EXPECT_FALSE(stays.unload_completely());
    EXPECT_NE(field_strength(stays), at_first);  // its state stayed with it
}

TEST(BatchIsolation, CasesThatShareALoadGoWithAProcessPerWorkerOnly) {
    ScratchDir dir("isolation_options");
    write_cases(dir);
    for (const std::string& mode : fresh_modes()) {
        BatchRun r = run(dir, STATEFUL_LIBRARY, {"--isolation", mode, "--cases-per-worker", "4"});
        EXPECT_EQ(r.status, kCannotRun);
        EXPECT_NE(r.err.find("it goes with --isolation process only"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.csv"));
    }
    BatchRun unknown = run(dir, STATEFUL_LIBRARY, {"--isolation", "thread"});
    EXPECT_EQ(unknown.status, kCannotRun);
    if (fresh_isolation() != Isolation::fork) {
        BatchRun fork = run(dir, STATEFUL_LIBRARY, {"--isolation", "fork"});
        EXPECT_EQ(fork.status, kCannotRun);
        EXPECT_NE(fork.err.find("makes no copy of a running process"), std::string::npos);
    }
}

}  // namespace
}  // namespace fsf::batch
