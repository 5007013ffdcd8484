// The children of this process and the end of its whole tree, on POSIX
// systems; shared by a child process's two sides (linked_process.cpp) and
// the copies of a case server (process_copy.cpp). Everything here may run in a signal
// handler: no allocation, only open, read, close, kill and waitpid.
#pragma once

#include <sys/types.h>

namespace fsf::platform::posix {

// Hands each child of this process, from every thread's list (a library may
// start processes from a thread of its own), to `visit`. False where the
// system keeps no such list (everywhere but Linux).
// Where `of` is not 0, those that the main thread of process `of` started.
bool for_each_child(void (*visit)(pid_t child, void* context), void* context, pid_t of = 0);

// Kills every child and reaps it, again and again until none is left: each
// killed child's own children come to this process then, as to the
// subreaper of their tree. Returns at once when there is no child at all.
void end_all_descendants();

}  // namespace fsf::platform::posix
