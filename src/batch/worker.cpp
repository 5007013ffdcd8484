#include "worker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>

#include "batch_program.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "last_input_file.h"
#include "parent_link.h"
#include "platform_text.h"
#include "process_copy.h"
#include "replace_file.h"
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

namespace {

// The options of each case on a worker's command line, in their order.
const std::array<std::string, 3> kCaseOptions = {"--scalars", "--fields", "--token"};

}  // namespace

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
        out.insert(out.end(), {kCaseOptions[0], c.scalars, kCaseOptions[1], c.fields,
                               kCaseOptions[2], token_text(c.token)});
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

std::size_t arguments_length(const std::vector<std::string>& arguments) {
    std::size_t length = 0;
    for (const std::string& a : arguments) length += a.size() + 1;
    return length;
}

std::variant<std::vector<std::string>, std::string> worker_command_line(
    const WorkerRequest& request, std::size_t room, const std::filesystem::path& file) {
    std::vector<std::string> all = worker_arguments(request);
    if (arguments_length(all) <= room) return all;
    // Every argument after the worker flag is an option and its value.
    std::vector<std::string> kept = {all.front()};
    std::string cases;
    for (std::size_t i = 1; i + 1 < all.size(); i += 2) {
        if (std::find(kCaseOptions.begin(), kCaseOptions.end(), all[i]) != kCaseOptions.end()) {
            cases += all[i] + "\n" + all[i + 1] + "\n";
        } else {
            kept.insert(kept.end(), {all[i], all[i + 1]});
        }
    }
    if (auto reason = platform::write_scratch_file(file, cases)) {
        return "the worker's cases could not be written to " + path_text(file) + ": " + *reason;
    }
    kept.insert(kept.end(), {kCasesFileOption, path_argument(file)});
    return kept;
}

std::variant<std::vector<std::string>, std::string> arguments_in_file(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "the worker's cases cannot be read from " + path_text(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(std::move(line));
    if (in.bad()) return "the worker's cases cannot be read from " + path_text(file);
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
    std::optional<std::string> failure = calculation_run(std::get<CalculationCase>(c), scratch_dir,
                                                         library, results, InputCopy::scratch);
    if (platform::current_process_id() != answerer) platform::end_this_process_now(0);
    platform::end_descendants();
    return failure ? Outcome{failure_text(*failure, origin()), 3}
                   : Outcome{results_text(results, origin()), 0};
}

// The work of a case short of the library's call, done on nothing: a copy
// made ahead of its case does it while it waits, so that the pages its case
// needs are its own before the case starts.
void ready_for_case(const CaseArguments& arguments, platform::ProcessId process) {
    const AnswerOrigin origin{arguments.token, process};
    auto c = case_from_arguments(arguments);
    if (const auto* calculation = std::get_if<CalculationCase>(&c)) {
        CalculationResults results;
        results.INTSTR = calculation->compose_intstr();
        (void)last_input_contents(*calculation, results.INTSTR);
        (void)results_text(results, origin);
    }
    (void)case_answers(failure_text("", origin), {arguments.token}, process);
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
    SharedLibrary library = request.library
                                ? SharedLibrary::at_path(started_absolute(*request.library))
                                : SharedLibrary::beside_program(started_absolute(program_dir));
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
    // Out at once: the batch has it even if a later case crashes.
    auto answer = [&](const Outcome& outcome) {
        status = outcome.status;
        // What the library printed comes out before the answer is in: the
        // worker's end will not flush it.
        std::fflush(stdout);
        std::fflush(stderr);
        written = !link.write(outcome.answer) && written;
    };
    if (request.isolation == Isolation::fork) {
        // What every copy's work goes through up to the library, done once
        // here: what it binds and the memory it takes are there in each copy
        // from the start.
        ready_for_case(request.case_arguments, worker);
        // Each case's copy is made while the case before it runs, and readies
        // itself; it starts once that case has its answer, while the copy
        // before it ends.
        auto make_copy = [&](const CaseArguments& arguments, bool last) {
            // Nothing of this process's own left in its buffers, for the copy
            // to write a second time.
            std::fflush(stdout);
            std::fflush(stderr);
            return platform::ProcessCopy::make(
                [&] { ready_for_case(arguments, platform::current_process_id()); },
                [&] {
                    std::string text =
                        run_here(arguments, scratch_dir, library, platform::current_process_id())
                            .answer;
                    // What the library printed, before the copy ends at once.
                    std::fflush(stdout);
                    std::fflush(stderr);
                    return text;
                },
                last ? platform::NextStart::by_this_process : platform::NextStart::by_this_copy);
        };
        // A case's answer whole: its copy does nothing more but end.
        auto answered = [](std::string_view output) {
            return next_answer_end(output, 0) != std::string_view::npos;
        };
        // The copies made so far and not yet done with, in the order of their
        // cases: the one whose case runs or ends, the next, and the one after.
        std::deque<std::variant<platform::ProcessCopy, std::string>> copies;
        std::size_t made = 0;
        auto make_next = [&] {
            copies.push_back(make_copy(*cases[made], made + 1 == cases.size()));
            ++made;
        };
        auto start = [](std::variant<platform::ProcessCopy, std::string>& copy) {
            if (auto* ready = std::get_if<platform::ProcessCopy>(&copy)) ready->start();
        };
        make_next();
        start(copies.front());
        if (made < cases.size()) make_next();
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const CaseArguments& arguments = *cases[k];
            auto& current = copies.front();
            auto* copy = std::get_if<platform::ProcessCopy>(&current);
            if (copy) copy->take_output(answered);
            // The next case runs now: this case's copy started it itself once
            // its answer was out; here too, for a copy that crashed before.
            if (copies.size() > 1) start(copies[1]);
            // The copy after that is made while the next case runs and this
            // one's copy ends, which the answer below waits for.
            if (made < cases.size()) make_next();
            std::variant<platform::CopyEnd, std::string> end =
                std::string("no copy of the worker could be made for the case: ");
            if (copy) {
                end = copy->wait();
            } else {
                std::get<std::string>(end) += std::get<std::string>(current);
            }
            if (auto* reason = std::get_if<std::string>(&end)) {
                answer({failure_text(*reason, {arguments.token, worker}), 3});
            } else {
                answer(answer_of_copy(arguments, std::get<platform::CopyEnd>(end)));
            }
            copies.pop_front();
        }
        platform::end_this_process_now(written ? status : 4);
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        answer(run_here(*cases[k], scratch_dir, library, worker));
        if (request.isolation == Isolation::reload && k + 1 < cases.size()) {
            // A thread of the library would run on in code that the unload
            // takes away; a library that stays keeps its data for the next
            // case. Either way the cases left run each in a process of its
            // own.
            if (platform::process_footprint().threads > before.threads) {
                platform::end_this_process_now(kThreadLeft);
            }
            if (!library.unload_completely()) platform::end_this_process_now(kStayedLoaded);
        }
    }
    platform::end_this_process_now(written ? status : 4);
}

}  // namespace fsf::batch
