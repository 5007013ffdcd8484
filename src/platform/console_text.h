// Text for the user of a program started from a terminal, written also by a
// windowed program, which may have no standard streams of its own.
#pragma once

#include <string_view>

namespace fsf::platform {

// Writes `text` to the standard output, or with `error` to the standard
// error. On POSIX those streams. On Windows a windowed program has them only
// when its starter redirected them; otherwise it writes to the console it
// was started from (AttachConsole), and started from none (the Start menu,
// a double click) it shows nothing: there is nobody to read it.
void write_for_user(std::string_view text, bool error);

}  // namespace fsf::platform
