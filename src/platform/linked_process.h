// A worker of the batch: a child process with a two-way channel that
// carries only what the two send each other. Its standard input is the null
// device; what it prints goes to the caller's standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "owned_handle.h"

namespace fsf::platform {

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
    // `program` with `arguments`, then the text that names the channel for
    // ParentChannel::take(); in a process group (POSIX) or job of its own.
    static Outcome<std::unique_ptr<ChildProcess>, StartFailure> start(
        const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();  // ends a child still running, with its tree
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ProcessId id() const;
    bool send(std::string_view bytes);
    // Waits for what the child sends and appends it; false once it has ended
    // and all it sent is read. For one thread, maybe not the one that sends.
    bool receive(std::string& into);
    // A receive() waiting elsewhere returns.
    void end_tree();
    ProcessEnd wait();  // once only

    // Descriptors that each child holds here; one more while it starts.
    static unsigned descriptors_held();

    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// The child's side of the channel.
class ParentChannel {
  public:
    // `text`: the child's last argument.
    static Outcome<ParentChannel> take(std::string_view text);

    bool receive(std::string& into);
    Outcome<> send(std::string_view bytes);
    // First in a worker: it ends with its parent, with what it started, and
    // a crash ends it at once, with no error dialog and no core file.
    void end_with_parent() const;

  private:
    ParentChannel(OwnedHandle in, OwnedHandle out) : in_(std::move(in)), out_(std::move(out)) {}
    // From the parent and to it; on POSIX one socket, `in_`, is both.
    OwnedHandle in_, out_;
};

// On Linux, what this process's children leave when they end comes here.
void adopt_orphans();

// Ends every child that is none of `keep`, and what those started; returns
// how many. On Windows a child's job ends its tree.
std::size_t end_strays(const std::vector<ProcessId>& keep);

// The children of this process from every thread's list, or (with `of`) the
// children of process `of`'s main thread; none on Windows.
std::vector<ProcessId> children(ProcessId of = 0);
void end_processes(const std::vector<ProcessId>& pids);
void end_descendants();
// No exit handlers, no destructors of statics, no unload, nothing flushed.
[[noreturn]] void end_this_process_now(int status);

}  // namespace fsf::platform
