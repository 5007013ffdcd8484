// A child process as the batch starts its workers: started from a program
// file with its arguments, its standard input the null device, its standard
// output and standard error both the caller's standard error, and its answer
// on a channel of its own (a pipe) that this object reads; its end noticed
// without blocking; ended together with everything it started. The started
// process takes its end of the channel with ParentLink (parent_link.h).
// posix/subprocess.cpp and win32/subprocess.cpp hold the two sides.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fsf::platform {

// A process's number, as the system counts it (a pid, a Windows process id).
using ProcessId = std::uint64_t;
ProcessId current_process_id();

// How a child process ended.
struct ProcessEnd {
    enum class Kind {
        running,      // not ended yet
        exited,       // ended by itself; `value` is its exit status
        signalled,    // ended by a signal (POSIX) or an exception (Windows): `value`
        not_started,  // could not be started; `failure` is the system's reason
    };
    Kind kind = Kind::running;
    int value = 0;
    std::string failure;
    // Not started for want of descriptors or handles (EMFILE, ENFILE): a
    // start may succeed once another child has ended.
    bool for_want_of_descriptors = false;
};

// A signal number as text: "signal 11 (Segmentation fault)"; on Windows the
// exception code that ended a process: "exception 0xC0000005".
std::string signal_text(int value);

// When a child's loader binds the symbols its libraries call.
//  - as_built: as each was linked (on Linux, most at their first call);
//  - at_start: every one at the child's start, for a child that copies
//    itself for each piece of work: the copies then find them bound rather
//    than each binding them again. (POSIX: LD_BIND_NOW in its environment;
//    Windows binds every import at load anyway.)
enum class SymbolBinding { as_built, at_start };

class ChildProcess {
  public:
    // Starts `program` with `arguments` (not counting the program itself),
    // followed by `link_option` and the text that names the answer channel
    // and this process to the child (ParentLink::take reads it). On POSIX
    // systems the child is in a process group of its own, on Windows in a
    // job of its own that ends with this process.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 std::string_view link_option, SymbolBinding binding = SymbolBinding::as_built);
    // A child still running is ended with its tree and reaped: none outlives
    // its object.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const;
    const ProcessEnd& end() const;
    // The child's number; 0 when it did not start.
    ProcessId id() const;
    // Everything that came on the answer channel so far. A child's answers
    // are a few hundred bytes; beyond a megabyte the rest is dropped.
    const std::string& answer() const;

    // Takes what came on the channel and notices the end. Never blocks.
    void poll();
    // Ends the child and whatever it started, at once, and reaps it.
    void end_tree();

    // Sleeps until one of `children` has written or ended, or until `until`.
    // Returns the children that poll() should look at: those with news (all
    // of them where the system cannot tell which).
    static std::vector<ChildProcess*> wait_for_any(const std::vector<ChildProcess*>& children,
                                                   std::chrono::steady_clock::time_point until);

    // Ends every child of this process that is none of `children`: the
    // orphans that an ended child's processes left and that this process
    // adopted (adopt_orphans), and what they started. Returns how many were
    // ended. Nothing to do on Windows, where a child's job ends its tree.
    static std::size_t end_strays(const std::vector<const ChildProcess*>& children);

    // The descriptors each running child holds in this process (its channel
    // and, on Linux, a process descriptor); one more is open while a child
    // starts.
    static unsigned descriptors_held();

    // How many characters the arguments of a child may take in all, each
    // counted with one more for its separator: Windows' command line holds
    // 32,767 (less the program's name and the link, for which a margin is
    // kept); on POSIX a quarter of the system's room for arguments and
    // environment, and never more than a megabyte.
    static std::size_t argument_room();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// On Linux this process becomes the subreaper of its tree: what its
// children's processes leave behind when those end comes to it, within reach
// of ChildProcess::end_strays() (in the batch) and end_descendants() (in a
// worker). Nothing elsewhere.
void adopt_orphans();

}  // namespace fsf::platform
