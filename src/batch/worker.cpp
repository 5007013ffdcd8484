#include "worker.h"

#include <cstdio>

#include "calculation_library.h"
#include "calculation_run.h"
#include "worker_process.h"

namespace fsf::batch {

namespace {

// One answer, out at once: the batch has it even if a later case crashes.
bool write_answer(std::FILE* out, const std::string& text) {
    return out && std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
           std::fflush(out) == 0;
}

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
    std::vector<std::string> out = {kWorkerFlag,
                                    "--scalars",
                                    request.case_arguments.scalars,
                                    "--fields",
                                    request.case_arguments.fields,
                                    "--scratch",
                                    path_argument(request.scratch_dir)};
    if (request.library) {
        out.push_back("--library");
        out.push_back(path_argument(*request.library));
    }
    for (const CaseArguments& c : request.more_cases) {
        out.insert(out.end(), {"--scalars", c.scalars, "--fields", c.fields});
    }
    return out;
}

int worker_main(const WorkerRequest& request, const std::filesystem::path& program_dir) {
    // Before the library is loaded: it then finds its standard output
    // already pointing at the standard error.
    std::FILE* out = take_answer_output();
    prepare_worker_process();
    // Exactly the file named: a bare name would go to the system's search
    // and could load another build than the one under test.
    std::error_code ec;
    std::filesystem::path file;
    if (request.library) {
        file = std::filesystem::absolute(*request.library, ec);
        if (ec) file = *request.library;
    }
    SharedLibrary library =
        request.library ? SharedLibrary::at_path(file) : SharedLibrary::beside_program(program_dir);
    std::vector<const CaseArguments*> cases = {&request.case_arguments};
    for (const CaseArguments& c : request.more_cases) cases.push_back(&c);
    int status = 0;
    bool written = true;
    for (const CaseArguments* arguments : cases) {
        auto c = case_from_arguments(*arguments);
        if (auto* failure = std::get_if<std::string>(&c)) {
            written = write_answer(out, failure_text(*failure)) && written;
            status = 2;
            continue;
        }
        CalculationResults results;
        std::optional<std::string> failure =
            calculation_run(std::get<CalculationCase>(c), request.scratch_dir, library, results);
        end_descendants();
        written =
            write_answer(out, failure ? failure_text(*failure) : results_text(results)) && written;
        status = failure ? 3 : 0;
    }
    written = out && std::fclose(out) == 0 && written;
    return written ? status : 4;
}

}  // namespace fsf::batch
