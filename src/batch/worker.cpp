#include "worker.h"

#include <cstdio>
#include <iostream>

#include "batch_program.h"
#include "calculation_library.h"
#include "calculation_run.h"
#include "parent_link.h"

namespace fsf::batch {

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
    int status = 0;
    bool written = true;
    for (const CaseArguments* arguments : cases) {
        // The writer's own number, whoever it is.
        auto origin = [&] {
            return AnswerOrigin{arguments->token, platform::current_process_id()};
        };
        std::string answer;
        auto c = case_from_arguments(*arguments);
        if (auto* problem = std::get_if<std::string>(&c)) {
            answer = failure_text(*problem, origin());
            status = 2;
        } else {
            CalculationResults results;
            std::optional<std::string> failure =
                calculation_run(std::get<CalculationCase>(c), scratch_dir, library, results);
            if (platform::current_process_id() != worker) platform::end_this_process_now(0);
            platform::end_descendants();
            answer = failure ? failure_text(*failure, origin()) : results_text(results, origin());
            status = failure ? 3 : 0;
        }
        // What the library printed comes out before the answer is in: the
        // worker's end will not flush it.
        std::fflush(stdout);
        std::fflush(stderr);
        // Out at once: the batch has it even if a later case crashes.
        written = !link.write(answer) && written;
    }
    platform::end_this_process_now(written ? status : 4);
}

}  // namespace fsf::batch
