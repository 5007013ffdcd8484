#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdlib>
#include <optional>
#include <system_error>

#include "temporary_directory.h"

namespace fsf::platform {

namespace fs = std::filesystem;

namespace {

// The directory TMPDIR names, if it is an absolute path. Only TMPDIR counts,
// as POSIX specifies; TMP, TEMP and the like are ignored.
std::optional<fs::path> named_temporary_directory() {
    const char* named = std::getenv("TMPDIR");
    if (!named) return std::nullopt;
    const fs::path p(named);
    std::error_code ec;
    if (p.is_absolute() && fs::is_directory(p, ec)) return p;
    return std::nullopt;
}

}  // namespace

Outcome<fs::path> system_temporary_directory() {
    if (auto named = named_temporary_directory()) return *named;
    const fs::path fallback("/tmp");
    std::error_code ec;
    if (fs::is_directory(fallback, ec)) return fallback;
    return Failure{"there is no directory /tmp"};
}

Outcome<fs::path> scratch_temporary_directory() {
    if (auto named = named_temporary_directory()) return *named;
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
