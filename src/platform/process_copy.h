// Copies of this process as it stands (fork, POSIX only), and a look at what
// loading a library changed that a copy would carry into the next case.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "linked_process.h"
#include "outcome.h"
#include "owned_handle.h"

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

// One end of a link of whole messages between this process and its copies;
// a copy holds what its maker held when it was made.
class MessageLink {
  public:
    MessageLink() = default;
    // The two ends, or why there are none.
    static Outcome<std::pair<MessageLink, MessageLink>> pair();
    bool send(std::string_view bytes);
    // Appends one message; false at the link's end, or without `block` when
    // nothing is there.
    bool receive(std::string& into, bool block = true);
    void close() { end_.reset(); }

  private:
    explicit MessageLink(OwnedHandle end) : end_(std::move(end)) {}
    OwnedHandle end_;
};

// A turn that the copies made after it take one at a time. A copy that ends
// while it holds the turn gives it up with its end.
class CopyTurn {
  public:
    static Outcome<CopyTurn> make();
    void take();  // waits for it
    void give();

  private:
    explicit CopyTurn(void* shared) : shared_(shared) {}
    void* shared_;  // never freed: it lives as long as the process
};

// A copy of this process as it stands: 0 in the copy, which ends when this
// process does; what the processes it starts leave comes to it.
Outcome<ProcessId> copy_this_process();
// The next child of this process to end, and how; 0 where it has none.
std::pair<ProcessId, ProcessEnd> next_child_end();

}  // namespace fsf::platform
