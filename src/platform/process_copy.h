// Copies of this process as it stands (fork, POSIX only), and a look at what
// loading a library changed that a copy would carry into the next case.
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
std::size_t threads_running();

// Threads, open files, shared writable memory, signal handling, timers,
// children, the subreaper setting and fork handlers.
struct ProcessState;
std::shared_ptr<const ProcessState> process_state();
// Fails with what stands in the way ("the library started a thread while
// loading") where copies made in `after` would not meet the library as
// freshly loaded, `before` being the state before the load.
Outcome<> copies_fresh(const ProcessState& before, const ProcessState& after);

// A copy's link to its maker, and the start of the copy made after it.
class CopyLink {
  public:
    CopyLink(int link, int start_next) : link_(link), start_next_(start_next) {}
    bool send(std::string_view bytes);
    void start_next();

  private:
    int link_, start_next_;
};

class ProcessCopy {
  public:
    ProcessCopy(ProcessCopy&& other) noexcept;
    ProcessCopy& operator=(ProcessCopy&& other) noexcept;
    ~ProcessCopy();  // ends and reaps one not waited for

    ProcessId id() const;
    void start();  // lets it run its body; again does no harm
    // Appends what it sent; false once it has closed its end, or without
    // `block` when nothing is there.
    bool receive(std::string& into, bool block = true);
    std::optional<ProcessEnd> end(bool block);  // once it has ended

    struct State;
    explicit ProcessCopy(std::unique_ptr<State> state);

  private:
    std::unique_ptr<State> state_;
};

// Copies made one after the other, each holding the start of the next and
// nothing of the links of those before it.
class CopyMaker {
  public:
    CopyMaker();
    ~CopyMaker();
    CopyMaker(const CopyMaker&) = delete;
    CopyMaker& operator=(const CopyMaker&) = delete;
    // A copy that runs `ready`, waits for its start, runs `body` and ends at
    // once with status 0; it ends when this process does.
    Outcome<ProcessCopy> make(const std::function<void()>& ready,
                              const std::function<void(CopyLink&)>& body);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace fsf::platform
