// The running program's own executable file, from which the program finds
// its directory and the batch starts its workers.
#pragma once

#include <filesystem>

namespace fsf::platform {

// The full path of the program's own file, however long; empty where the
// system cannot tell.
std::filesystem::path own_executable();

}  // namespace fsf::platform
