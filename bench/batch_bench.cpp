// The batch: cases per second through the worker processes, with one and
// with two workers, on 1,000 saved cases against the stand-in (point-to-point
// and line modes alike). Each iteration is a whole batch, so that the start
// of every worker process is in the figure; items_per_second is cases/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "batch_program.h"
#include "calculation_case.h"
#include "last_input_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCases = 1000;

// 1,000 case files of every mode, written once for all runs.
class Cases {
  public:
    Cases() {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("fsf_bench_batch_" + std::to_string(random()));
        fs::create_directories(dir_ / "cases");
        fs::create_directories(dir_ / "data");
        std::ostringstream path_dat;
        path_dat << "TOPO=/data/topo\r\nBORDER=" << BORDER_DATA_DIR
                 << "\r\nMORPHO=/data/morpho\r\n";
        write(dir_ / "data" / "PATH.DAT", path_dat.str());
        for (int i = 0; i < kCases; ++i) {
            fsf::CalculationCase c;
            c.CMODE = i % 18 - 8;  // -8 to 9
            c.B_DIST = c.CMODE < 0 ? (i % 3) * 25 - 1 : 0;
            c.set(fsf::Field::C_TO, "XYZ");
            c.set(fsf::Field::TX_P, "00" + std::to_string(10 + i % 20) + ".0");
            std::string name = std::to_string(10000 + i) + ".txt";
            write(dir_ / "cases" / name, fsf::last_input_contents(c, c.compose_intstr()));
        }
    }
    ~Cases() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

  private:
    static void write(const fs::path& file, const std::string& bytes) {
        std::FILE* f = std::fopen(file.string().c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    fs::path dir_;
};

const Cases& cases() {
    static const Cases c;
    return c;
}

void BM_Batch(benchmark::State& state) {
    fsf::batch::BatchOptions options;
    options.inputs = {(cases().dir() / "cases").string()};
    options.library = STAND_IN_LIBRARY;
    options.data_dir = cases().dir() / "data";
    options.jobs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::ostringstream out, err;
        int status = fsf::batch::batch_program(options, BATCH_PROGRAM, out, err, nullptr);
        if (status != fsf::batch::kAllRan) {
            state.SkipWithError(("the batch ended with status " + std::to_string(status) + ": " +
                                 err.str().substr(0, 200))
                                    .c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * kCases);
    state.counters["workers"] = static_cast<double>(options.jobs);
}
BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
