/*
 * Loads shared libraries, looks up their symbols and lists the directories the loader searches. A
 * LoadedLibrary closes its handle when destroyed, unless unload_completely has closed it already
 * and set it to null. Failures carry the loader's own text where it gives one.
 */
#include "shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>

namespace fsf::platform {

std::string library_file_name(std::string_view stem) { return "lib" + std::string(stem) + ".so"; }

LoadedLibrary::~LoadedLibrary() {
    if (handle_) dlclose(handle_);
}

bool LoadedLibrary::unload_completely() {
    if (!handle_) return true;
    // The loader's own name for the file, used to check on it after closing.
    std::string file;
#if defined(__GLIBC__)
    link_map* map = nullptr;
    // Copied before dlclose, which may free the map and the name in it.
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
#else
    file = name_;
#endif
    dlclose(handle_);
    handle_ = nullptr;
    if (file.empty()) return false;
    // RTLD_NOLOAD loads nothing: it gives a handle only if the file is still in memory. That
    // handle counts as one more use, so it is closed again.
    void* still = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!still) return true;
    dlclose(still);
    return false;
}

Outcome<LoadedLibrary> LoadedLibrary::load(const std::filesystem::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        return Failure{e ? e : "unknown reason"};
    }
    return LoadedLibrary(handle, file.filename().string());
}

Outcome<void*> LoadedLibrary::entry(const char* name) const {
    if (!handle_) return Failure{"no library is loaded"};
    // Clears an older error, so that the text read below belongs to this lookup.
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (!symbol) {
        const char* e = dlerror();
        return Failure{e ? e : "the symbol is missing"};
    }
    return symbol;
}

std::vector<std::filesystem::path> library_search_directories() {
    std::vector<std::filesystem::path> out;
#if defined(__GLIBC__)
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self) return out;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        // Elements of the strictest alignment, rounded up: with 16-byte elements, 100 bytes give
        // 100 / 16 + 1 = 7, or 112 bytes.
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        // The second query needs the size and count from the first.
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                out.emplace_back(info->dls_serpath[i].dls_name);
            }
        }
    }
    dlclose(self);
#endif
    return out;
}

}  // namespace fsf::platform
