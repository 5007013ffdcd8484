#include "file_exists.h"

#if defined(_WIN32)
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Interface_to_ZIVIZ_O6_DLL {

bool File_Exists(const std::filesystem::path& file) noexcept {
#if defined(_WIN32)
    // Opening a directory for reading fails here by itself.
    std::FILE* f = _wfopen(file.c_str(), L"rb");
    if (!f) return false;
    std::fclose(f);
    return true;
#else
    // The open must not wait for a writer should the name be a pipe.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ordinary = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ordinary;
#endif
}

}  // namespace Interface_to_ZIVIZ_O6_DLL
