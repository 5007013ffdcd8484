// What a case server needs to give each case a freshly loaded library
// without a process started per case: copies of this process as it stands
// (fork, POSIX only), and a look at what loading a library changed that a
// copy would carry from one case into the next, or lack.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linked_process.h"
#include "outcome.h"

namespace fsf::platform {

bool process_copies_available();

// Its own thread included.
std::size_t threads_running();

// What copies of this process would share, carry over or lack: threads,
// open files, shared writable memory, signal handling, timers, children,
// the subreaper setting and fork handlers.
struct ProcessState;
std::shared_ptr<const ProcessState> process_state();
// Fails with what stands in the way ("the library started a thread while
// loading") where copies made in `after` would not meet the library as a
// process that has just loaded it, `before` being the state before the load.
Outcome<> copies_fresh(const ProcessState& before, const ProcessState& after);

// A copy's side: its link with the process that made it, and the start of
// the copy made after it.
class CopyLink {
  public:
    CopyLink(int link, int start_next) : link_(link), start_next_(start_next) {}
    bool send(std::string_view bytes);
    // The next copy runs without waiting for the maker to see this one end.
    void start_next();

  private:
    int link_, start_next_;
};

class ProcessCopy {
  public:
    ProcessCopy(ProcessCopy&& other) noexcept;
    ProcessCopy& operator=(ProcessCopy&& other) noexcept;
    // One not waited for is ended and reaped.
    ~ProcessCopy();

    ProcessId id() const;
    // Lets it run its body; more than once does no harm.
    void start();
    // Appends what it sent (without `block`, only what is there); false once
    // it has closed its end, or without `block` when nothing is there.
    bool receive(std::string& into, bool block = true);
    // Its end, once it has ended; with `block`, waited for.
    std::optional<ProcessEnd> end(bool block);

    struct State;
    explicit ProcessCopy(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// Makes copies one after the other, each holding the start of the next and
// nothing of the links of those made before it.
class CopyMaker {
  public:
    CopyMaker();
    ~CopyMaker();
    CopyMaker(const CopyMaker&) = delete;
    CopyMaker& operator=(const CopyMaker&) = delete;
    // A copy that runs `ready` at once, waits for its start, runs `body` and
    // ends at once with status 0. It ends when this process does.
    Outcome<ProcessCopy> make(const std::function<void()>& ready,
                              const std::function<void(CopyLink&)>& body);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace fsf::platform
