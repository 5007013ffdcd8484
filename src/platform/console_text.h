// Output for a user who started the program from a terminal. It also works
// for a windowed program, which may have no standard streams of its own.
#pragma once

#include <string_view>

namespace fsf::platform {

// Writes `text` to the standard output, or to the standard error if `error`
// is set. On POSIX these are simply the streams. On Windows a windowed program
// only has them when whoever started it redirected them; otherwise it writes
// to the console it was started from (AttachConsole). Started without a
// console (from the Start menu, by a double click), it shows nothing, since
// there is nobody to read it.
void write_for_user(std::string_view text, bool error);

}  // namespace fsf::platform
