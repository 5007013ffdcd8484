#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdlib>
#include <system_error>

#include "temporary_directory.h"

namespace fsf::platform {

std::variant<std::filesystem::path, std::string> system_temporary_directory() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // TMPDIR alone, as POSIX has it; TMP, TEMP and the like are not looked at.
    if (const char* named = std::getenv("TMPDIR")) {
        const fs::path p(named);
        if (p.is_absolute() && fs::is_directory(p, ec)) return p;
    }
    const fs::path fallback("/tmp");
    if (fs::is_directory(fallback, ec)) return fallback;
    return std::string("there is no directory /tmp");
}

std::variant<std::filesystem::path, std::string> scratch_temporary_directory() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* named = std::getenv("TMPDIR")) {
        const fs::path p(named);
        if (p.is_absolute() && fs::is_directory(p, ec)) return p;
    }
#if defined(__linux__)
    const fs::path memory("/dev/shm");
    struct statfs about {};
    if (statfs(memory.c_str(), &about) == 0 && about.f_type == TMPFS_MAGIC &&
        access(memory.c_str(), W_OK | X_OK) == 0) {
        return memory;
    }
#endif
    return system_temporary_directory();
}

}  // namespace fsf::platform
