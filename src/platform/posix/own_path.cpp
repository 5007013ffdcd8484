/*
 * Resolves /proc/self/exe to the program's file; any error gives an empty path.
 */
#include "own_path.h"

#include <system_error>

namespace fsf::platform {

std::filesystem::path own_executable() {
    std::error_code ec;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : file;
}

}  // namespace fsf::platform
