// What a case server needs to give each case a library as freshly loaded
// without starting a process per case: a copy of this process as it stands
// (fork, POSIX only), and a look at what loading a library changed in this
// process that a copy would carry from one case into the next, or lack.
// posix/process_copy.cpp and win32/process_copy.cpp hold the two sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "linked_process.h"

namespace fsf::platform {

// Whether ProcessCopy can copy this process on this system.
bool process_copies_available();

// The threads of this process, its own included.
std::size_t threads_running();

// The state of this process that copies of it would share, carry over or
// lack: its threads, open files, shared writable memory, signal handling,
// timers, children, subreaper setting and fork handlers.
struct ProcessState;
std::shared_ptr<const ProcessState> process_state();
// Nothing when copies made in the state `after` meet a library as a fresh
// process that loaded it would, `before` being the state before the load;
// else what stands in the way ("the library started a thread while
// loading").
std::optional<std::string> copy_obstacle(const ProcessState& before, const ProcessState& after);

// The copy's side: its link with the process that made it, and the start of
// the copy made after it.
class CopyLink {
  public:
    CopyLink(int link, int start_next) : link_(link), start_next_(start_next) {}
    // Sends all of `bytes` to the maker; false when they cannot be sent.
    bool send(std::string_view bytes);
    // Lets the copy made after this one run: its case follows at once,
    // without waiting for the maker to notice this one's end.
    void start_next();

  private:
    int link_, start_next_;
};

class ProcessCopy;

// Makes copies of this process one after the other, each of which holds the
// start of the next; a copy holds nothing of the links of the copies made
// before it.
class CopyMaker {
  public:
    CopyMaker();
    ~CopyMaker();
    CopyMaker(const CopyMaker&) = delete;
    CopyMaker& operator=(const CopyMaker&) = delete;
    // A copy that runs `ready` at once, then waits for its start, runs `body`
    // and ends at once with exit status 0 (no exit handlers, no libraries
    // unloaded). It ends when this process does. The reason when no copy can
    // be made.
    std::variant<ProcessCopy, std::string> make(const std::function<void()>& ready,
                                                const std::function<void(CopyLink&)>& body);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

class ProcessCopy {
  public:
    ProcessCopy(ProcessCopy&& other) noexcept;
    ProcessCopy& operator=(ProcessCopy&& other) noexcept;
    // A copy not waited for is ended and reaped.
    ~ProcessCopy();

    ProcessId id() const;
    // Lets the copy run its body; once is enough, more does no harm.
    void start();
    // Waits until the copy sends something (without `block`, only takes what
    // is there) and appends it to `into`; false once the copy has closed its
    // end (or ended), or without `block` when nothing is there.
    bool receive(std::string& into, bool block = true);
    // The copy's end, once it has ended; with `block`, waited for.
    std::optional<ProcessEnd> end(bool block);

    struct State;
    explicit ProcessCopy(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

}  // namespace fsf::platform
