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

// The copy's side of its link with the process that made it.
class CopyLink {
  public:
    // Waits for what the maker sends and appends it to `into`; false at the
    // link's end.
    bool receive(std::string& into);
    // Sends all of `bytes`; false when they cannot be sent.
    bool send(std::string_view bytes);
    explicit CopyLink(int channel) : channel_(channel) {}

  private:
    int channel_;
};

// A copy of this process that runs `body` and then ends at once, with exit
// status 0 (no exit handlers, no libraries unloaded). The copy ends when this
// process does; it holds nothing of the channels of the copies made before
// it, nor `close_in_copy`.
class ProcessCopy {
  public:
    // The reason when no copy can be made.
    static std::variant<ProcessCopy, std::string> make(const std::function<void(CopyLink&)>& body,
                                                       std::intptr_t close_in_copy);
    ProcessCopy(ProcessCopy&& other) noexcept;
    ProcessCopy& operator=(ProcessCopy&& other) noexcept;
    // A copy not waited for is ended and reaped.
    ~ProcessCopy();

    ProcessId id() const;
    // Sends all of `bytes` to the copy; false once it has gone.
    bool send(std::string_view bytes);
    // Waits until the copy sends something and appends it to `into`; false
    // once the copy has closed its end (or ended).
    bool receive(std::string& into);
    // The copy's end, once it has ended; with `block`, waited for.
    std::optional<ProcessEnd> end(bool block);

    struct State;

  private:
    explicit ProcessCopy(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fsf::platform
