// What a worker needs so that each case meets a library as freshly loaded
// without a process started per case: a copy of this process as it stands
// (fork, POSIX only), and a look at what a library started while it loaded
// (its threads and open files), which a copy would share or lack.
// posix/process_copy.cpp and win32/process_copy.cpp hold the two sides.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "subprocess.h"

namespace fsf::platform {

// Whether ProcessCopy can copy this process on this system.
bool process_copies_available();

// How a copy ended and what it handed back.
struct CopyEnd {
    ProcessEnd end;      // exited or signalled
    std::string output;  // what `work` returned, as far as the copy got to hand it back
    ProcessId id = 0;    // the copy's number
};

// Who starts the copy made after this one: this process alone, or this copy
// too, as soon as it has handed back its work's output, so that copies that
// run their work one after the other hand on without waiting for this
// process to notice.
enum class NextStart { by_this_process, by_this_copy };

// A copy of this process, made ahead of its work: made now, it runs `ready`
// at once and then waits, so that its making and readying can take place
// while the work before it runs elsewhere; start() lets it run `work` (and
// so does the copy made before it, where that one was made with
// NextStart::by_this_copy). It ends as soon as it has handed back what
// `work` returned (exit status 0), at once: no exit handlers, no libraries
// unloaded. A copy never started
// ends without running `work`. The copy ends when this process does, and a
// process the copy's work left behind comes to the copy, which ends them
// all before it ends itself. A copy made while another is alive holds
// nothing of that one's.
class ProcessCopy {
  public:
    // The reason when no copy could be made (or the system has none).
    static std::variant<ProcessCopy, std::string> make(const std::function<void()>& ready,
                                                       const std::function<std::string()>& work,
                                                       NextStart next = NextStart::by_this_process);
    ProcessCopy(ProcessCopy&& other) noexcept;
    ProcessCopy& operator=(ProcessCopy&& other) noexcept;
    ProcessCopy(const ProcessCopy&) = delete;
    ProcessCopy& operator=(const ProcessCopy&) = delete;
    // A copy not waited for is ended and its end collected.
    ~ProcessCopy();

    void start();
    // Reads what the copy hands back until `whole` says that it is all
    // there, or the copy has closed its end: what follows in the copy is its
    // end alone, which the next copy need not wait for.
    void take_output(const std::function<bool(std::string_view)>& whole);
    // Waits for the copy's end, what is left of its output read first; the
    // reason when it cannot be waited for.
    std::variant<CopyEnd, std::string> wait();

    struct State;

  private:
    explicit ProcessCopy(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The threads of this process and the files it holds open (on POSIX its
// descriptors; nothing on Windows, whose libraries' files no copy shares),
// taken before and after a library is loaded.
struct ProcessFootprint {
    std::size_t threads = 0;
    std::vector<std::string> files;  // sorted
};
ProcessFootprint process_footprint();

}  // namespace fsf::platform
