// The parts of the calculation run: composing the record, writing
// Last_input.txt, and the whole run with the stand-in already loaded.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "calculation_run.h"
#include "last_input_file.h"

namespace {

std::filesystem::path bench_dir() {
    auto dir = std::filesystem::temp_directory_path() / "fsf_bench_run";
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_ComposeIntstr(benchmark::State& state) {
    fsf::CalculationCase c;
    for (auto _ : state) benchmark::DoNotOptimize(c.compose_intstr());
}
BENCHMARK(BM_ComposeIntstr);

void BM_WriteLastInput(benchmark::State& state) {
    fsf::CalculationCase c;
    auto file = bench_dir() / fsf::kLastInputFileName;
    std::string record = c.compose_intstr();
    for (auto _ : state) {
        if (!fsf::write_last_input(file, fsf::last_input_contents(c, record))) {
            state.SkipWithError("cannot write");
        }
    }
}
BENCHMARK(BM_WriteLastInput);

// The same write when no file exists yet: the temporary file is created and
// renamed without replacing anything. The difference from the benchmark
// above is what the file system charges for replacing the old file.
void BM_WriteLastInputFirstTime(benchmark::State& state) {
    fsf::CalculationCase c;
    auto file = bench_dir() / fsf::kLastInputFileName;
    std::string record = c.compose_intstr();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
        if (!fsf::write_last_input(file, fsf::last_input_contents(c, record))) {
            state.SkipWithError("cannot write");
        }
    }
}
BENCHMARK(BM_WriteLastInputFirstTime);

void BM_WholeRun(benchmark::State& state) {
    fsf::CalculationCase c;
    fsf::SharedLibrary library = fsf::SharedLibrary::at_path(STAND_IN_LIBRARY);
    if (!library.load()) {
        state.SkipWithError("the stand-in does not load");
        return;
    }
    auto dir = bench_dir();
    for (auto _ : state) {
        fsf::CalculationResults results;
        if (!fsf::calculation_run(c, dir, library, results)) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(results.INTSTR.data());
    }
}
BENCHMARK(BM_WholeRun);

}  // namespace
