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

}  // namespace fsf::platform
