// Helpers of the batch's tests: scratch directories, files, cases written in
// the Last_input.txt format, the windowed program's road from such a file to
// its result texts, and the batch program run as a user runs it.
#pragma once

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch_inputs.h"
#include "batch_program.h"
#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "csv.h"
#include "file_bytes.h"
#include "last_input_file.h"
#include "result_texts.h"
#include "scratch_directory.h"
#include "startup.h"
#include "waiting.h"

namespace fsf::batch::test {

namespace fs = std::filesystem;
using fsf::test::eventually;
using fsf::test::file_bytes;
using fsf::test::kPatience;

// The time limit (--timeout) of a run in which a case hangs while others must
// answer: long enough for a case that answers, worker start included, under
// the sanitizers on a loaded machine held to one core; far enough below the
// default of 60 s for a test to tell the two apart.
inline constexpr std::chrono::seconds kHangTimeout{10};
inline std::string hang_timeout_option() { return std::to_string(kHangTimeout.count()); }

// The batch tests' name for the one scratch directory of the tests.
using ScratchDir = fsf::test::ScratchDirectory;

inline void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "could not write " << file;
}

// A case file exactly as the calculation run writes Last_input.txt.
inline void write_case(const fs::path& file, const CalculationCase& c) {
    write_file(file, last_input_contents(c, c.compose_intstr()));
}

// A case whose power field (TX_P) chooses what the test library does.
inline void write_power_case(const fs::path& file, const std::string& power,
                             std::int32_t cmode = 3) {
    CalculationCase c;
    c.CMODE = cmode;
    c.set(Field::TX_P, power);
    write_case(file, c);
}

// The batch without its command line, as the program calls it.
struct InProcess {
    int status;
    std::string out;
    std::string err;
};
inline InProcess batch_in_process(const BatchOptions& options,
                                  const std::atomic<int>* stop = nullptr) {
    std::ostringstream out, err;
    const int status = batch_program(options, BATCH_PROGRAM, out, err, stop);
    return {status, out.str(), err.str()};
}

// The three data-entry forms as boxes in memory, wired to the real checks as
// the windowed program wires its text boxes.
class Forms : public FormBoxes {
  public:
    Forms(CalculationCase& c, Messages& messages) : c_(c), messages_(messages) {}
    Box& box(DataForm form, ControlId id) override {
        auto& b = boxes_[std::make_pair(form, id)];
        if (!b) b = std::make_unique<MemoryBox>(box_check(form, id, c_, messages_));
        return *b;
    }

  private:
    CalculationCase& c_;
    Messages& messages_;
    std::map<std::pair<DataForm, ControlId>, std::unique_ptr<MemoryBox>> boxes_;
};

// What the windowed program shows for a saved input: started in
// `program_dir` (with its PATH.DAT or DRIVE.DAT), the file recalled as its
// Last_input.txt, the calculation run against `library`, the result form of
// the mode filled.
struct WindowedRun {
    CalculationCase c;
    CalculationResults results;
    ResultTexts texts;
};
// The calculation case after the start-up and the recall.
inline CalculationCase windowed_case(const fs::path& case_file, const fs::path& program_dir) {
    CalculationCase c;
    RecordingMessages messages;
    Forms forms(c, messages);
    start_up_load(c, forms, program_dir, messages);
    // Removed first: the standard library of the Windows build cannot
    // overwrite a file by copy_file, taking any two files there for the same.
    fs::remove(program_dir / kLastInputFileName);
    fs::copy_file(case_file, program_dir / kLastInputFileName);
    EXPECT_TRUE(recall_previous_input(c, program_dir, forms, messages)) << case_file;
    return c;
}
inline WindowedRun windowed_run(const fs::path& case_file, const fs::path& program_dir,
                                const std::string& library) {
    WindowedRun run;
    run.c = windowed_case(case_file, program_dir);
    SharedLibrary lib = SharedLibrary::at_path(library);
    const Outcome<> ran = calculation_run(run.c, program_dir, lib, run.results);
    EXPECT_TRUE(ran) << reason_of(ran);
    std::string ERR_LONG;
    run.texts = run.results.cells.CMODE < 0 ? output_l_texts(run.results, ERR_LONG)
                                            : output_p_texts(run.results, ERR_LONG);
    return run;
}

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// One argument as the command interpreter takes it back unchanged.
inline std::string quoted(const std::string& text) {
#if defined(_WIN32)
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '\\';
        out += ch;
    }
    return out + "\"";
#else
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'') {
            out += "'\\''";
        } else {
            out += ch;
        }
    }
    return out + "'";
#endif
}

// The command that makes `dir` the current directory, put in front of
// another.
inline std::string cd(const fs::path& dir) {
#if defined(_WIN32)
    return "cd /d " + quoted(dir.string()) + " && ";
#else
    return "cd " + quoted(dir.string()) + " && ";
#endif
}

// The batch program with these arguments, as a user starts it from a
// command interpreter; its output and messages caught in files of `dir`.
// `before` is put in front of the command as it stands ("cd x && ").
inline ProgramRun run_program(const std::vector<std::string>& arguments, const fs::path& dir,
                              const std::string& before = "") {
    std::string command = before + quoted(BATCH_PROGRAM);
    for (const std::string& a : arguments) command += " " + quoted(a);
    command += " >" + quoted((dir / "stdout").string()) + " 2>" + quoted((dir / "stderr").string());
#if defined(_WIN32)
    // The interpreter takes away the outer quotes of the whole line.
    command = "\"" + command + "\"";
#endif
    int raw = std::system(command.c_str());
    ProgramRun run;
#if defined(_WIN32)
    run.status = raw;
#else
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    run.out = file_bytes(dir / "stdout");
    run.err = file_bytes(dir / "stderr");
#if defined(_WIN32)
    // Messages end their lines as the platform does; the results, written
    // as bytes, are left alone.
    for (std::size_t at; (at = run.err.find("\r\n")) != std::string::npos;) run.err.erase(at, 1);
#endif
    return run;
}

// How many names a directory holds; none where it cannot be read.
inline std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        ++n;
    }
    return n;
}

#if !defined(_WIN32)
// The batch started in the background with its standard output and error in
// files of `dir`, the test library's notes of its processes in `dir`/pids;
// each of `environment` ("NAME=value") takes the place of the variable of
// that name.
// With `own_group`, in a process group of its own: one that the test stops
// is then no member of the test's group, which the system hangs up on (and
// so every batch in it) when that group is left without a parent outside it.
inline pid_t start_batch(const std::vector<std::string>& arguments, const ScratchDir& dir,
                         const std::vector<std::string>& environment = {}, bool own_group = false) {
    const std::string pids = "BATCH_TEST_PIDS=" + (dir / "pids").string();
    auto replaced = [&](std::string_view variable) {
        for (const std::string& own : environment) {
            const std::size_t equals = own.find('=');
            if (equals != std::string::npos &&
                variable.starts_with(std::string_view(own).substr(0, equals + 1))) {
                return true;
            }
        }
        return false;
    };
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (!replaced(*e)) env.push_back(*e);
    }
    std::vector<std::string> own = environment;
    for (std::string& variable : own) env.push_back(variable.data());
    env.push_back(const_cast<char*>(pids.c_str()));
    env.push_back(nullptr);
    std::vector<std::string> copies = arguments;
    std::string program = BATCH_PROGRAM;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}
#endif

// A file's path as the case column names it: with "/" between the names
// of directories on every system.
inline std::string case_column(const fs::path& file) { return case_name(file.string()); }

// The records of a CSV text as maps from the header's names.
inline std::vector<std::map<std::string, std::string>> csv_records(const std::string& text) {
    std::vector<std::map<std::string, std::string>> out;
    auto records = parse_csv(text);
    if (!records || records->empty()) return out;
    const auto& header = records->front();
    for (std::size_t k = 1; k < records->size(); ++k) {
        std::map<std::string, std::string> r;
        for (std::size_t i = 0; i < header.size() && i < (*records)[k].size(); ++i) {
            r[header[i]] = (*records)[k][i];
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace fsf::batch::test
