// The platform layer of the batch: one worker process per case, started from
// the program's own executable, its standard output caught in a pipe, its end
// noticed without blocking, killed when it outlives its time limit; and the
// few other things the batch needs of the operating system. Every call of the
// operating system's own interface in the batch stands in worker_process.cpp,
// one side for POSIX systems and one for Windows.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fsf::batch {

using Clock = std::chrono::steady_clock;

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
};

// A text for a signal number: "signal 11 (Segmentation fault)".
std::string signal_text(int signal_number);

// The file of the running program, for starting it again as a worker.
std::filesystem::path own_executable();

// The program's arguments (without the program itself) as the program's
// 8-bit texts. Windows keeps the command line in UTF-16: it is read from
// there and converted to Windows-1252, not taken from the narrow `argv` of
// the process's code page.
std::vector<std::string> command_line_texts(int argc, char** argv);

// Whether the standard error goes to a terminal (progress is shown only then),
// and whether the standard output goes to the same one.
bool standard_error_is_terminal();
bool standard_output_is_that_terminal();

// The cores this process may run on (its CPU affinity), at least 1: the
// default number of workers, which a machine's total would overstate inside a
// container or under taskset.
unsigned usable_cores();

// How many workers may run at once when `wanted` are asked for: the soft
// limit of open files is raised to the hard one where allowed, and no more
// workers run than the descriptors left allow (each holds its pipe open,
// one more is open while it starts), so that no good case fails for want of
// descriptors.
unsigned workers_within_open_file_limit(unsigned wanted);

// Set-up of the batch program itself: a reader of its output that goes away
// (a pipe into head) must not end it before it has killed its workers, and
// its output is written byte for byte, with no line ends translated. On
// Linux it adopts what the workers' processes leave behind (a subreaper),
// so that end_strays() can end them.
void prepare_batch_process();

// Set-up of a worker before it calls the library: a crash ends it at once,
// with no dialog and no core file left behind for each crashed case; on
// Linux the worker adopts the orphans of its own tree, for end_descendants().
void prepare_worker_process();

// In the worker after the call: every process the library started, and what
// those started in turn, is ended, whatever session or group it moved to. A
// worker's tree ends with its case. On Windows the worker's job does it.
void end_descendants();

// The standard output as the worker's own channel for its answer; the
// standard output itself then goes to the standard error, so that whatever a
// library prints there cannot spoil the answer. Null when it cannot be had.
std::FILE* take_answer_output();

class WorkerProcess {
  public:
    // Starts `program` with `arguments` (not counting the program itself).
    // Standard input is the null device, standard output a pipe that this
    // object reads, standard error is shared with the caller's.
    WorkerProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  Clock::time_point deadline);
    // A worker still running is killed and reaped: no process outlives its
    // batch.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    bool running() const { return end_.kind == WorkerEnd::Kind::running; }
    // Takes what the worker has written, notices its end, and kills it when
    // `now` is past its deadline. Never blocks for long.
    void poll(Clock::time_point now);
    // Kills a running worker at once (the batch is being stopped).
    void kill_now();

    const WorkerEnd& end() const { return end_; }
    // Everything the worker wrote on its standard output.
    const std::string& output() const { return output_; }
    Clock::time_point deadline() const { return deadline_; }
    void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }

    // Sleeps until one of `workers` has written or ended, or the earliest
    // deadline among them, or `until`, whichever comes first. Returns the
    // workers that poll() should look at: those with news or past their
    // deadline (all of them where the system cannot tell which).
    static std::vector<WorkerProcess*> wait_for_any(const std::vector<WorkerProcess*>& workers,
                                                    Clock::time_point until);

    // Ends every child of the batch that is none of `workers`: the orphans
    // that a killed or crashed worker's processes left, which the batch
    // adopted (prepare_batch_process), and what they started. Returns how
    // many were ended. Nothing to do on Windows, where a worker's job ends
    // its whole tree.
    static std::size_t end_strays(const std::vector<const WorkerProcess*>& workers);

  private:
    void drain_output();
    void close_output();
    void reap(bool block);
    void kill_process();

    Clock::time_point deadline_;
    WorkerEnd end_;
    std::string output_;
#if defined(_WIN32)
    void* process_ = nullptr;  // HANDLE
    void* job_ = nullptr;      // HANDLE of the job that holds the worker and its children
    void* output_pipe_ = nullptr;
#else
    int pid_ = -1;
    int output_fd_ = -1;
    // Readable once the worker has ended (a Linux process descriptor), so
    // that a wait tells which worker ended; -1 where there is none.
    int end_fd_ = -1;
#endif
};

}  // namespace fsf::batch
