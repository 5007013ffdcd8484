// A worker of the batch: the program started again with the worker flag as a
// child process (platform/subprocess.h), its answer read as it comes, killed
// with what it started when it outlives the time limit of its case. Every
// call of the operating system stands in src/platform; what stays here is
// the batch's own: the time limit, the reasons, how many workers fit.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"
#include "worker.h"

namespace fsf::batch {

using Clock = std::chrono::steady_clock;

// The option after which a worker's command line names its answer channel
// and the batch (platform::ParentLink).
inline constexpr const char* kLinkOption = "--link";

// How a worker ended.
struct WorkerEnd {
    enum class Kind {
        running,      // not ended yet
        exited,       // ended by itself; `value` is its exit status
        signalled,    // ended by a signal; `value` is the signal number
        timed_out,    // outlived its deadline and was killed
        not_started,  // could not be started; `failure` says why
    };
    Kind kind = Kind::running;
    int value = 0;
    std::string failure;
    // Not started for want of descriptors: another worker may start once a
    // running one has ended.
    bool for_want_of_descriptors = false;
};

// Why a worker gave no answer for the case it was at, `timeout` being the
// time limit it outlived, if it did.
std::string end_reason(const WorkerEnd& end, std::chrono::milliseconds timeout);

// How many workers may run at once when `wanted` are asked for: the soft
// limit of open files is raised to the hard one where allowed, and no more
// workers run than the descriptors left allow, so that no good case fails
// for want of descriptors.
unsigned workers_within_open_file_limit(unsigned wanted);

// Set-up of the batch program itself before its first worker: its output
// written byte for byte, a reader that goes away (a pipe into head) no end
// of it before it has killed its workers; on Linux it adopts what the
// workers' processes leave behind, so that end_strays() can end them.
void prepare_batch_process();

class WorkerProcess {
  public:
    // Starts `program` with `arguments` (not counting the program itself)
    // and the link to its answer channel after them. Standard input is the
    // null device, standard output and error are the caller's standard
    // error.
    // A worker that copies itself for each case (Isolation::fork) has every
    // symbol bound at its start, so that its copies need not bind them again.
    WorkerProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  Clock::time_point deadline, Isolation isolation = Isolation::process);

    bool running() const { return end_.kind == WorkerEnd::Kind::running; }
    // Takes what the worker has answered, notices its end, and kills it when
    // `now` is past its deadline. Never blocks for long.
    void poll(Clock::time_point now);
    // Kills a running worker at once (the batch is being stopped).
    void kill_now();

    const WorkerEnd& end() const { return end_; }
    // Everything the worker wrote on its answer channel.
    const std::string& output() const { return process_.answer(); }
    // The worker's process number, which each of its answers must carry.
    platform::ProcessId process_id() const { return process_.id(); }
    Clock::time_point deadline() const { return deadline_; }
    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }
    // How the worker was asked to run its cases.
    Isolation isolation() const { return isolation_; }

    // Sleeps until one of `workers` has written or ended, or the earliest
    // deadline among them, or `until`, whichever comes first. Returns the
    // workers that poll() should look at: those with news, past their
    // deadline or ended already (one that did not start), all of them where
    // the system cannot tell which.
    static std::vector<WorkerProcess*> wait_for_any(const std::vector<WorkerProcess*>& workers,
                                                    Clock::time_point until);

    // Ends every child of the batch that is none of `workers`: the orphans
    // that a killed or crashed worker's processes left, and what they
    // started. Returns how many were ended.
    static std::size_t end_strays(const std::vector<const WorkerProcess*>& workers);

  private:
    void take_end();

    platform::ChildProcess process_;
    std::filesystem::path program_;
    Clock::time_point deadline_;
    WorkerEnd end_;
    Isolation isolation_ = Isolation::process;
};

}  // namespace fsf::batch
