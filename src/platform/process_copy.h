// What a worker needs so that each case meets a library as freshly loaded
// without a process started per case: a copy of this process as it stands
// (fork, POSIX only), and a look at what a library started while it loaded
// (its threads and open files), which a copy would share or lack.
// posix/process_copy.cpp and win32/process_copy.cpp hold the two sides.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "subprocess.h"

namespace fsf::platform {

// Whether run_in_copy() can copy this process on this system.
bool process_copies_available();

// How a copy ended and what it handed back.
struct CopyEnd {
    ProcessEnd end;      // exited or signalled
    std::string output;  // what `work` returned, as far as the copy got to hand it back
    ProcessId id = 0;    // the copy's number
};

// Runs `work` in a copy of this process made now, which ends as soon as it
// has handed back what `work` returned (exit status 0), at once: no exit
// handlers, no libraries unloaded. This process waits for the copy's end.
// The copy ends when this process does, and a process the copy's work left
// behind comes to the copy, which ends them all before it ends itself.
// The reason when no copy could be made (or the system has none).
std::variant<CopyEnd, std::string> run_in_copy(const std::function<std::string()>& work);

// The threads of this process and the files it holds open (on POSIX its
// descriptors; nothing on Windows, whose libraries' files no copy shares),
// taken before and after a library is loaded.
struct ProcessFootprint {
    std::size_t threads = 0;
    std::vector<std::string> files;  // sorted
};
ProcessFootprint process_footprint();

}  // namespace fsf::platform
