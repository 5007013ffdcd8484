#include "shared_library.h"

#include <windows.h>

#include <system_error>

#include "error_text.h"
#include "text_encoding.h"

namespace fsf::platform {

std::string library_file_name(std::string_view stem) { return std::string(stem) + ".dll"; }

LoadedLibrary::~LoadedLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool LoadedLibrary::unload_completely() {
    if (!handle_) return true;
    // A module's handle is its address, so if a module is still mapped there
    // after FreeLibrary, the system kept the library loaded.
    const auto address = static_cast<LPCWSTR>(handle_);
    FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
    HMODULE still = nullptr;
    return !GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        address, &still);
}

Outcome<LoadedLibrary> LoadedLibrary::load(const std::filesystem::path& file) {
    const std::string name = path_text(file.filename());
    HMODULE handle = nullptr;
    if (file.has_parent_path()) {
        // The library's own dependencies are looked for only in its own
        // directory and the system directory, never in the current directory
        // or along PATH, so that a library planted next to a user's document
        // cannot be picked up.
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(file, ec);
        handle = LoadLibraryExW((ec ? file : full).c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        handle = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (!handle) return Failure{system_error_text(GetLastError(), name)};
    return LoadedLibrary(handle, name);
}

Outcome<void*> LoadedLibrary::entry(const char* name) const {
    if (!handle_) return Failure{"no library is loaded"};
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!proc) return Failure{system_error_text(GetLastError(), name_)};
    return reinterpret_cast<void*>(proc);
}

std::vector<std::filesystem::path> library_search_directories() {
    std::wstring dir(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
        if (n == 0) return {};
        if (n < dir.size()) {
            dir.resize(n);
            return {std::filesystem::path(dir)};
        }
        dir.resize(n);
    }
}

}  // namespace fsf::platform
