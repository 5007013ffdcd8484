// The running program's own executable file. The program uses it to find its
// directory, and the batch starts its workers from it.
#pragma once

#include <filesystem>

namespace fsf::platform {

// The full path of the program's own file, however long; empty if the system
// cannot tell.
std::filesystem::path own_executable();

}  // namespace fsf::platform
