// The batch's physical limit: calls the library in a loop in one process,
// case after case, with nothing around the call (no process, no file, no
// answer). The rate a batch mode reaches per worker is judged against this.
//
//     bench_library_loop LIBRARY PATH.DAT SECONDS CASE_FILE...
//
// Prints the calls per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_inputs.h"
#include "calculation_library.h"
#include "platform_text.h"

namespace {

class NoMessages : public fsf::Messages {
  public:
    void show(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LIBRARY PATH.DAT SECONDS CASE_FILE...\n", argv[0]);
        return 2;
    }
    NoMessages quiet;
    const fsf::CalculationCase base =
        fsf::batch::base_case({{}, fsf::path_from_text(argv[2])}, quiet);
    std::vector<fsf::CalculationCase> cases;
    for (int i = 4; i < argc; ++i) {
        auto read = fsf::batch::read_case(fsf::path_from_text(argv[i]), base);
        if (!read) {
            std::fprintf(stderr, "%s: %s\n", argv[i], fsf::reason_of(read).c_str());
            return 2;
        }
        cases.push_back(*read);
    }
    fsf::SharedLibrary library = fsf::SharedLibrary::at_path(fsf::path_from_text(argv[1]));
    if (auto loaded = library.load(); !loaded) {
        std::fprintf(stderr, "%s\n", fsf::reason_of(loaded).c_str());
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    std::size_t calls = 0;
    double elapsed = 0;
    do {
        for (int k = 0; k < 100; ++k, ++calls) {
            const fsf::CalculationCase& c = cases[calls % cases.size()];
            // Pass the values and the record as the calculation run does.
            fsf::LibraryCells cells;
            cells.CMODE = c.CMODE;
            cells.D_YN = c.D_YN;
            cells.B_DIST = c.B_DIST;
            cells.PAR4 = c.PAR4;
            std::string record = c.compose_intstr();
            (void)library.call(cells, record.data(), static_cast<std::int32_t>(record.size()));
        }
        elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    } while (elapsed < seconds);
    std::printf("%.0f\n", static_cast<double>(calls) / elapsed);
    return 0;
}
