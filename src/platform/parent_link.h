// The started process's side of ChildProcess (subprocess.h): its answer
// channel, named on its command line; its end when the parent ends; the end
// of everything it started; and its own end, at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "owned_handle.h"
#include "subprocess.h"

namespace fsf::platform {

class ParentLink {
  public:
    // The link that ChildProcess named after its `link_option`. The reason
    // when the text names no channel, or one of the standard streams.
    static std::variant<ParentLink, std::string> take(std::string_view text);

    // This process ends when the parent does, together with what it started.
    // On Linux by the parent-death signal, set so that a parent that ended
    // before it was set is noticed too (this process then ends at once);
    // on Windows the parent's job object does it. Call it before anything
    // else is started.
    void end_with_parent() const;

    // Writes all of `bytes` on the channel; the system's reason otherwise.
    std::optional<std::string> write(std::string_view bytes);

    ProcessId parent() const { return parent_; }

  private:
    ParentLink(OwnedHandle channel, ProcessId parent)
        : channel_(std::move(channel)), parent_(parent) {}
    OwnedHandle channel_;
    ProcessId parent_;
};

// A crash of this process ends it at once: no error dialog that waits for a
// user (Windows), no core file (POSIX).
void no_crash_reports();

// Every process this one started, and what those started in turn, ended,
// whatever session or group it moved to: on Linux those that left their
// parent are this process's own (adopt_orphans()); on Windows the job of
// this process holds them all and nothing is done here.
void end_descendants();

// Ends this process at once with `status`: no exit handlers, no destructors
// of static objects, no libraries unloaded, nothing buffered flushed. What
// must come out has to be written before.
[[noreturn]] void end_this_process_now(int status);

}  // namespace fsf::platform
