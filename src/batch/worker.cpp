#include "worker.h"

#include <cstdio>

#include "calculation_library.h"
#include "calculation_run.h"
#include "worker_process.h"

namespace fsf::batch {

namespace {

int answer(std::FILE* out, const std::string& text, int status) {
    if (!out) return 4;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    return ok ? status : 4;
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
    return out;
}

int worker_main(const WorkerRequest& request, const std::filesystem::path& program_dir) {
    // Before the library is loaded: it then finds its standard output
    // already pointing at the standard error.
    std::FILE* out = take_answer_output();
    prepare_worker_process();
    auto c = case_from_arguments(request.case_arguments);
    if (auto* failure = std::get_if<std::string>(&c)) {
        return answer(out, failure_text(*failure), 2);
    }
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
    CalculationResults results;
    std::optional<std::string> failure =
        calculation_run(std::get<CalculationCase>(c), request.scratch_dir, library, results);
    end_descendants();
    if (failure) return answer(out, failure_text(*failure), 3);
    return answer(out, results_text(results), 0);
}

}  // namespace fsf::batch
