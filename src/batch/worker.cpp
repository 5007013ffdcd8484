#include "worker.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "batch_program.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "parent_link.h"
#include "process_copy.h"
#include "worker_process.h"

namespace fsf::batch {

std::string_view isolation_name(Isolation isolation) {
    switch (isolation) {
        case Isolation::fork:
            return "fork";
        case Isolation::reload:
            return "reload";
        case Isolation::process:
            break;
    }
    return "process";
}

std::optional<Isolation> isolation_from_name(std::string_view name) {
    for (Isolation i : {Isolation::process, Isolation::fork, Isolation::reload}) {
        if (name == isolation_name(i)) return i;
    }
    return std::nullopt;
}

Isolation fresh_isolation() {
    return platform::process_copies_available() ? Isolation::fork : Isolation::reload;
}

std::optional<std::string_view> no_fresh_library_reason(int exit_status) {
    switch (exit_status) {
        case kThreadAtLoad:
            return "the library started a thread while loading";
        case kFileAtLoad:
            return "the library opened a file while loading";
        case kStayedLoaded:
            return "the library stayed in the worker after it was unloaded";
        case kThreadLeft:
            return "the library left a thread running";
        default:
            return std::nullopt;
    }
}

std::string path_argument(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return hex_encoded(std::string(text.begin(), text.end()));
}

std::optional<std::filesystem::path> path_from_argument(std::string_view argument) {
    std::optional<std::string> bytes = hex_decoded(argument);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::filesystem::path(std::u8string(bytes->begin(), bytes->end()));
}

std::vector<std::string> worker_arguments(const WorkerRequest& request) {
    auto add_case = [](std::vector<std::string>& out, const CaseArguments& c) {
        out.insert(out.end(),
                   {"--scalars", c.scalars, "--fields", c.fields, "--token", token_text(c.token)});
    };
    std::vector<std::string> out = {kWorkerFlag};
    add_case(out, request.case_arguments);
    out.insert(out.end(), {"--scratch", path_argument(request.scratch_dir)});
    if (request.library) {
        out.push_back("--library");
        out.push_back(path_argument(*request.library));
    }
    for (const CaseArguments& c : request.more_cases) add_case(out, c);
    if (request.isolation != Isolation::process) {
        out.insert(out.end(), {"--isolation", std::string(isolation_name(request.isolation))});
    }
    return out;
}

namespace {

// A path as the worker was started with it, made absolute against the
// directory it started in: a library may change the current directory in
// its call, and the next case must still find its scratch directory.
std::filesystem::path started_absolute(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(p, ec);
    return ec ? p : full;
}

}  // namespace

namespace {

// A case's answer and the exit status it gives the worker when it is the
// last.
struct Outcome {
    std::string answer;
    int status = 0;
};

// Runs one case in this process. A copy of this process that the library
// made, and that returned from the call, ends at once: only `answerer`
// answers.
Outcome run_here(const CaseArguments& arguments, const std::filesystem::path& scratch_dir,
                 SharedLibrary& library, platform::ProcessId answerer) {
    auto origin = [&] { return AnswerOrigin{arguments.token, platform::current_process_id()}; };
    auto c = case_from_arguments(arguments);
    if (auto* problem = std::get_if<std::string>(&c)) return {failure_text(*problem, origin()), 2};
    CalculationResults results;
    std::optional<std::string> failure =
        calculation_run(std::get<CalculationCase>(c), scratch_dir, library, results);
    if (platform::current_process_id() != answerer) platform::end_this_process_now(0);
    platform::end_descendants();
    return failure ? Outcome{failure_text(*failure, origin()), 3}
                   : Outcome{results_text(results, origin()), 0};
}

// The answer of a case run in a copy of the worker, written again in the
// worker's own name: the answer the copy handed back, judged as the batch
// judges a worker of one case (a copy that crashed, or ended badly with
// results, fails the case with the reason of its end).
Outcome answer_of_copy(const CaseArguments& arguments, const platform::CopyEnd& copy) {
    const AnswerOrigin own{arguments.token, platform::current_process_id()};
    const std::vector<WorkerAnswer> answers = case_answers(copy.output, {arguments.token}, copy.id);
    const bool exited = copy.end.kind == platform::ProcessEnd::Kind::exited;
    if (!answers.empty() && exited && (copy.end.value == 0 || !answers.front().results)) {
        const WorkerAnswer& a = answers.front();
        return a.results ? Outcome{results_text(*a.results, own), 0}
                         : Outcome{failure_text(a.failure, own), 3};
    }
    WorkerEnd end;
    end.kind = exited ? WorkerEnd::Kind::exited : WorkerEnd::Kind::signalled;
    end.value = copy.end.value;
    return {failure_text(end_reason(end, {}), own), 3};
}

// Whether `after` holds a file that `before` does not.
bool opened_a_file(const platform::ProcessFootprint& before,
                   const platform::ProcessFootprint& after) {
    return !std::includes(before.files.begin(), before.files.end(), after.files.begin(),
                          after.files.end());
}

}  // namespace

void worker_main(const WorkerRequest& request, std::string_view link_text,
                 const std::filesystem::path& program_dir) {
    auto taken = platform::ParentLink::take(link_text);
    if (auto* reason = std::get_if<std::string>(&taken)) {
        std::cerr << "the worker's answer channel: " << *reason << "\n";
        platform::end_this_process_now(kCannotRun);
    }
    platform::ParentLink& link = std::get<platform::ParentLink>(taken);
    // Before the library is loaded, which may start processes and threads.
    link.end_with_parent();
    platform::adopt_orphans();
    platform::no_crash_reports();
    // Every answer must carry this number, and only this process answers: a
    // copy of it that a library made (a fork whose child returned from the
    // call) must not.
    const platform::ProcessId worker = platform::current_process_id();

    const std::filesystem::path scratch_dir = started_absolute(request.scratch_dir);
    // Exactly the file named: a bare name would go to the system's search
    // and could load another build than the one under test.
    auto open_library = [&] {
        return request.library ? SharedLibrary::at_path(started_absolute(*request.library))
                               : SharedLibrary::beside_program(started_absolute(program_dir));
    };
    SharedLibrary library = open_library();
    std::vector<const CaseArguments*> cases = {&request.case_arguments};
    for (const CaseArguments& c : request.more_cases) cases.push_back(&c);

    const platform::ProcessFootprint before = platform::process_footprint();
    if (request.isolation == Isolation::fork) {
        // Loaded once, here, and never called here: each copy starts from it
        // as it was after loading. A library that cannot be loaded is tried
        // again in each copy, which fails its case with the reason.
        library.load();
        const platform::ProcessFootprint after = platform::process_footprint();
        // A thread is not copied, and a file's position would be shared by
        // every copy: the cases would not meet the library as it loads.
        if (after.threads > before.threads) platform::end_this_process_now(kThreadAtLoad);
        if (opened_a_file(before, after)) platform::end_this_process_now(kFileAtLoad);
    }
    int status = 0;
    bool written = true;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const CaseArguments& arguments = *cases[k];
        Outcome outcome;
        if (request.isolation == Isolation::fork) {
            // Nothing of this process's own left in its buffers, for the copy
            // to write a second time.
            std::fflush(stdout);
            std::fflush(stderr);
            auto copy = platform::run_in_copy([&] {
                std::string answer =
                    run_here(arguments, scratch_dir, library, platform::current_process_id())
                        .answer;
                // What the library printed, before the copy ends at once.
                std::fflush(stdout);
                std::fflush(stderr);
                return answer;
            });
            if (auto* reason = std::get_if<std::string>(&copy)) {
                outcome = {
                    failure_text("no copy of the worker could be made for the case: " + *reason,
                                 {arguments.token, worker}),
                    3};
            } else {
                outcome = answer_of_copy(arguments, std::get<platform::CopyEnd>(copy));
            }
        } else {
            outcome = run_here(arguments, scratch_dir, library, worker);
        }
        status = outcome.status;
        // What the library printed comes out before the answer is in: the
        // worker's end will not flush it.
        std::fflush(stdout);
        std::fflush(stderr);
        // Out at once: the batch has it even if a later case crashes.
        written = !link.write(outcome.answer) && written;
        if (request.isolation == Isolation::reload && k + 1 < cases.size()) {
            // A thread of the library would run on in code that the unload
            // takes away; a library that stays keeps its data for the next
            // case. Either way the cases left run each in a process of its
            // own.
            if (platform::process_footprint().threads > before.threads) {
                platform::end_this_process_now(kThreadLeft);
            }
            if (!library.unload_completely()) platform::end_this_process_now(kStayedLoaded);
            library = open_library();
        }
    }
    platform::end_this_process_now(written ? status : 4);
}

}  // namespace fsf::batch
