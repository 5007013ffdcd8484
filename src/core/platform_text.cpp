/*
 * On Windows, opens a file by its wide name and reports a directory at that path as EISDIR; on
 * other systems it adds no code.
 */
#include "platform_text.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fsf {

#if defined(_WIN32)

std::FILE* open_by_wide_name(const std::filesystem::path& file, const wchar_t* mode, int& error) {
    std::FILE* f = _wfopen(file.c_str(), mode);
    // On success `error` keeps the value the caller gave it.
    if (f) return f;
    error = errno;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = EISDIR;
    }
    return nullptr;
}

#endif

}  // namespace fsf
