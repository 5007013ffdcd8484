// Measures the batch against a minimal launcher that starts the same worker
// with the same arguments once per case, with as many running at once, and
// does the least a program can do (spawn, read the answer, wait). Both run in
// the same benchmark, alternating for each worker count, so the ratio
// compares like with like on the same machine at the same moment. The batch
// runs as a user would run it, including its own start-up and the CSV.
//
//     bench_batch [--cases N] [--runs N] [--workers 1,2,4] [--goal 0.8]
//
// Prints one table. The exit status is 1 when the batch's rate at the highest
// worker count is below the goal times the launcher's rate.
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_inputs.h"
#include "calculation_case.h"
#include "case_server.h"
#include "last_input_file.h"
#include "linked_process.h"
#include "this_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class NoMessages : public fsf::Messages {
  public:
    void show(std::string_view) override {}
};

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Saved cases of every mode, and for each the request message sent to a
// server.
struct Cases {
    fs::path dir;
    std::vector<std::string> requests;
};

Cases make_cases(int count) {
    Cases out;
    std::random_device random;
    out.dir = fs::temp_directory_path() / ("fsf_bench_batch_" + std::to_string(random()));
    fs::create_directories(out.dir / "cases");
    fs::create_directories(out.dir / "scratch");
    write(out.dir / "PATH.DAT", std::string("TOPO=/data/topo\r\nBORDER=") + BORDER_DATA_DIR +
                                    "\r\nMORPHO=/data/morpho\r\n");
    NoMessages quiet;
    const fsf::CalculationCase base =
        fsf::batch::base_case({fs::path(), out.dir / "PATH.DAT"}, quiet);
    for (int i = 0; i < count; ++i) {
        fsf::CalculationCase c;
        c.CMODE = i % 18 - 8;  // -8 to 9
        c.B_DIST = c.CMODE < 0 ? (i % 3) * 25 - 1 : 0;
        c.set(fsf::Field::C_TO, "XYZ");
        c.set(fsf::Field::TX_P, "00" + std::to_string(10 + i % 20) + ".0");
        const fs::path file = out.dir / "cases" / (std::to_string(10000 + i) + ".txt");
        write(file, fsf::last_input_contents(c, c.compose_intstr()));
        auto read = fsf::batch::read_case(file, base);
        if (!read) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), fsf::reason_of(read).c_str());
            std::exit(2);
        }
        out.requests.push_back(fsf::batch::case_body(*read));
    }
    return out;
}

// The least a launcher must do per case: start a server for one case, send it
// the settings and the case, read its answer, and wait for it to exit. There
// is one thread per slot, each with its own scratch directory, as the batch's
// workers have. Returns cases per second.
double launcher_rate(const Cases& cases, unsigned workers) {
    namespace batch = fsf::batch;
    std::atomic<std::size_t> next{0}, failed{0};
    const auto started = Clock::now();
    std::vector<std::thread> slots;
    for (unsigned k = 0; k < workers; ++k) {
        const fs::path scratch = cases.dir / "scratch" / std::to_string(k);
        fs::create_directories(scratch);
        slots.emplace_back([&, scratch] {
            const batch::ServerSettings settings{
                batch::Isolation::process, 1, STAND_IN_LIBRARY, scratch, {}};
            for (std::size_t i; (i = next++) < cases.requests.size();) {
                auto started_server =
                    fsf::platform::ChildProcess::start(BATCH_PROGRAM, {batch::kServerFlag});
                if (!started_server) std::exit(2);
                auto* server = &*started_server;
                (*server)->send(
                    batch::message_bytes(
                        {batch::Message::Kind::settings, 0, batch::settings_body(settings)}) +
                    batch::message_bytes({batch::Message::Kind::run, i + 1, cases.requests[i]}));
                std::string in;
                batch::Taken answer = batch::take_message(in);
                while (answer && !*answer && (*server)->receive(in)) {
                    answer = batch::take_message(in);
                }
                const fsf::platform::ProcessEnd end = (*server)->wait();
                if (!answer || !*answer || (*answer)->kind != batch::Message::Kind::results ||
                    end.kind != fsf::platform::ProcessEnd::Kind::exited || end.value != 0) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& t : slots) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (failed) std::fprintf(stderr, "the launcher saw %zu failed workers\n", failed.load());
    return static_cast<double>(cases.requests.size()) / seconds;
}

// Runs the batch program as a user would, writing the CSV to a file. Returns
// cases per second.
double batch_rate(const Cases& cases, unsigned workers, unsigned cases_per_worker = 1) {
    const std::string command =
        std::string("'") + BATCH_PROGRAM + "' '" + (cases.dir / "cases").string() +
        "' --library '" + STAND_IN_LIBRARY + "' --path-file '" + (cases.dir / "PATH.DAT").string() +
        "' --quiet --isolation process -j " + std::to_string(workers) + " --cases-per-worker " +
        std::to_string(cases_per_worker) + " -o '" + (cases.dir / "out.csv").string() + "'";
    const auto started = Clock::now();
    int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the batch ended with status %d\n", status);
        std::exit(2);
    }
    return static_cast<double>(cases.requests.size()) / seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<unsigned> default_workers() {
    const unsigned cores = fsf::platform::usable_cores();
    std::vector<unsigned> out;
    for (unsigned w = 1; w < cores; w *= 2) out.push_back(w);
    out.push_back(cores);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 2000, runs = 3;
    double goal = 0.8;
    std::vector<unsigned> workers = default_workers();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--cases") {
            count = std::max(1, std::atoi(value.c_str()));
        } else if (option == "--runs") {
            runs = std::max(1, std::atoi(value.c_str()));
        } else if (option == "--goal") {
            goal = std::atof(value.c_str());
        } else if (option == "--workers") {
            workers.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                workers.push_back(static_cast<unsigned>(std::max(1, std::atoi(item.c_str()))));
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const Cases cases = make_cases(count);
    std::printf("%d cases, one worker process per case, median of %d alternating runs\n\n", count,
                runs);
    std::printf(
        "| workers | launcher cases/s | batch cases/s | batch / launcher | batch scaling |\n");
    std::printf(
        "|--------:|-----------------:|--------------:|-----------------:|--------------:|\n");
    double first_batch = 0, last_ratio = 0;
    for (unsigned w : workers) {
        std::vector<double> launcher, batch;
        for (int r = 0; r < runs; ++r) {
            launcher.push_back(launcher_rate(cases, w));
            batch.push_back(batch_rate(cases, w));
        }
        const double l = median(launcher), b = median(batch);
        if (first_batch == 0) first_batch = b;
        last_ratio = b / l;
        std::printf("| %7u | %16.0f | %13.0f | %16.2f | %12.2fx |\n", w, l, b, last_ratio,
                    b / first_batch);
        std::fflush(stdout);
    }
    // Several cases per worker is only safe for libraries known to keep no
    // state between calls; it is measured for those.
    std::vector<double> several;
    for (int r = 0; r < runs; ++r) several.push_back(batch_rate(cases, workers.back(), 8));
    std::printf("\nwith --cases-per-worker 8 at %u workers: %.0f cases/s\n", workers.back(),
                median(several));
    std::printf("goal: batch / launcher at least %.2f at %u workers: %s\n", goal, workers.back(),
                last_ratio >= goal ? "met" : "MISSED");
    std::error_code ec;
    fs::remove_all(cases.dir, ec);
    return last_ratio >= goal ? 0 : 1;
}
