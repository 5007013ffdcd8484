// A worker of the batch: a child process started from a program file, with
// one two-way channel between the two that carries nothing but what they
// send each other. The child's standard input is the null device; what it
// prints goes to the caller's standard error. A child ends with everything
// it started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"

namespace fsf::platform {

// A pid, or a Windows process id.
using ProcessId = std::uint64_t;
ProcessId current_process_id();

struct ProcessEnd {
    enum class Kind {
        exited,     // `value` is its exit status
        signalled,  // `value` is the signal (POSIX) or exception code (Windows)
        lost,       // it cannot be waited for; `failure` says why
    };
    Kind kind = Kind::lost;
    int value = 0;
    std::string failure;
    bool clean() const { return kind == Kind::exited && value == 0; }
};

// "signal 11 (Segmentation fault)"; on Windows "exception 0xC0000005".
std::string signal_text(int value);

struct StartFailure {
    std::string reason;
    // Another start may succeed once a running child has ended.
    bool for_want_of_descriptors = false;
};

class ChildProcess {
  public:
    // Starts `program` with `arguments`, then the text that names the channel
    // for ParentChannel::take(). The child is in a process group (POSIX) or a
    // job (Windows) of its own.
    static Outcome<std::unique_ptr<ChildProcess>, StartFailure> start(
        const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // A child still running is ended with its tree and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ProcessId id() const;
    // False once the child has gone.
    bool send(std::string_view bytes);
    // Waits for what the child sends and appends it to `into`; false once it
    // has ended and all it sent is read. One thread at a time, which may be
    // another than the one that sends.
    bool receive(std::string& into);
    // Ends the child and what it started; a receive() waiting elsewhere
    // returns.
    void end_tree();
    // Once only.
    ProcessEnd wait();

    // What each running child holds of this process's descriptors; one more
    // is open while a child starts.
    static unsigned descriptors_held();

    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// The child's side of the channel.
class ParentChannel {
  public:
    // `text` is the last argument the child was started with.
    static Outcome<ParentChannel> take(std::string_view text);
    ParentChannel(ParentChannel&&) noexcept;
    ParentChannel& operator=(ParentChannel&&) noexcept;
    ~ParentChannel();

    // False once the parent has gone or closed the channel.
    bool receive(std::string& into);
    Outcome<> send(std::string_view bytes);
    // Called before anything else runs in a worker: it ends with its parent,
    // with what it started, and a crash ends it at once, with no error dialog
    // and no core file.
    void end_with_parent() const;

    struct State;
    explicit ParentChannel(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// On Linux, what this process's children leave behind when they end comes
// to this process (the subreaper), within reach of end_strays().
void adopt_orphans();

// Ends every child that is none of `keep`, and what those started; returns
// how many. Nothing on Windows, where a child's job ends its tree.
std::size_t end_strays(const std::vector<ProcessId>& keep);

// The children of this process from every thread's list, or (with `of`) the
// children of process `of`'s main thread; none on Windows.
std::vector<ProcessId> children(ProcessId of = 0);
// Killed and reaped.
void end_processes(const std::vector<ProcessId>& pids);
// Every process this one started, and what those started, ended.
void end_descendants();

// No exit handlers, no destructors of statics, no unload, nothing flushed.
[[noreturn]] void end_this_process_now(int status);

}  // namespace fsf::platform
