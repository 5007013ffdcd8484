// A worker of the batch as the system runs it: a child process started from
// a program file, with one two-way channel between the two that carries
// nothing but what they send each other (the child's standard input is the
// null device, its standard output and error are the caller's standard
// error, where whatever a library prints goes). The child is ended together
// with everything it started. posix/ and win32/linked_process.cpp hold the two
// sides of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fsf::platform {

// A process's number, as the system counts it (a pid, a Windows process id).
using ProcessId = std::uint64_t;
ProcessId current_process_id();

// How a child process ended.
struct ProcessEnd {
    enum class Kind {
        exited,     // by itself; `value` is its exit status
        signalled,  // by a signal (POSIX) or an exception (Windows): `value`
        lost,       // it cannot be waited for; `failure` says why
    };
    Kind kind = Kind::lost;
    int value = 0;
    std::string failure;
};

// A signal number as text: "signal 11 (Segmentation fault)"; on Windows the
// exception code that ended a process: "exception 0xC0000005".
std::string signal_text(int value);

// Why a child could not be started.
struct StartFailure {
    std::string reason;
    // For want of descriptors or handles: another start may succeed once a
    // running child has ended.
    bool for_want_of_descriptors = false;
};

class ChildProcess {
  public:
    // Starts `program` with `arguments` (not counting the program itself)
    // followed by the text that names the channel to the child, which takes
    // it with ParentChannel::take(). On POSIX systems the child is in a
    // process group of its own, on Windows in a job of its own that ends
    // with this process.
    static std::variant<std::unique_ptr<ChildProcess>, StartFailure> start(
        const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // A child still running is ended with its tree and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ProcessId id() const;
    // Sends all of `bytes`; false once the child has gone.
    bool send(std::string_view bytes);
    // Waits until the child sends something, and appends it to `into`.
    // False once the child has ended and everything it sent has been read:
    // then wait() collects its end at once. For one thread at a time, which
    // may be another than the one that sends and ends the child.
    bool receive(std::string& into);
    // Ends the child and whatever it started, at once; a receive() waiting
    // on another thread returns.
    void end_tree();
    // The child's end, waited for; once only.
    ProcessEnd wait();

    // The descriptors each running child holds in this process; one more is
    // open while a child starts.
    static unsigned descriptors_held();

    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// The child's side of the channel, named by the last argument it was started
// with.
class ParentChannel {
  public:
    // The reason when the text names no channel.
    static std::variant<ParentChannel, std::string> take(std::string_view text);
    ParentChannel(ParentChannel&&) noexcept;
    ParentChannel& operator=(ParentChannel&&) noexcept;
    ~ParentChannel();

    // Waits for what the parent sends and appends it to `into`; false at
    // the channel's end (the parent has gone or closed it).
    bool receive(std::string& into);
    // Sends all of `bytes`; the system's reason otherwise.
    std::optional<std::string> send(std::string_view bytes);
    // Set-up of a worker before anything else runs in it: it ends when its
    // parent ends, together with what it started (on Linux by the
    // parent-death signal, on Windows by the parent's job); a crash ends it
    // at once, with no error dialog that waits for a user and no core file.
    void end_with_parent() const;
    // The channel as a descriptor or handle, so that a copy of this process
    // can close it.
    std::intptr_t native() const;

    struct State;

    explicit ParentChannel(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// On Linux this process becomes the subreaper of its tree: what its
// children's processes leave behind when those end comes to it, within reach
// of end_strays(). Nothing elsewhere.
void adopt_orphans();

// Ends every child of this process that is none of `keep`, and what those
// started: the orphans that an ended child's processes left. Returns how many
// were ended. Nothing to do on Windows, where a child's job ends its tree.
std::size_t end_strays(const std::vector<ProcessId>& keep);

// The children of this process (on Linux, from every thread's list), or
// those that the main thread of process `of` started; none elsewhere. And the end of some of this process's:
// killed and reaped.
std::vector<ProcessId> children(ProcessId of = 0);
void end_processes(const std::vector<ProcessId>& pids);

// Every process this one started, and what those started in turn, ended.
void end_descendants();

// Ends this process at once with `status`: no exit handlers, no destructors
// of static objects, no libraries unloaded, nothing buffered flushed.
[[noreturn]] void end_this_process_now(int status);

}  // namespace fsf::platform
