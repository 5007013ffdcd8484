#include "calculation_library.h"

#include <system_error>
#include <utility>

#include "error_text.h"
#include "platform_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstddef>
#include <string_view>
#include <vector>
#endif

namespace fsf {

void call_entry(ZIVIZ_O6_Entry entry, LibraryCells& c, char* buffer, std::int32_t length) {
    std::int32_t* a = c.CELL_15_25;
    std::int32_t* b = c.CELL_28_38;
    entry(&c.CMODE, &c.D_YN, &c.B_DIST, &c.PAR4, &c.D_TXRX, &c.H_TX_TDB, &c.CELL_07, &c.CELL_08,
          &c.ERR_VALUE, &c.CELL_10, &c.CELL_11, &c.HEFF, &c.DH, &c.CDH, &a[0], &a[1], &a[2], &a[3],
          &a[4], &a[5], &a[6], &a[7], &a[8], &a[9], &a[10], &c.CELL_26, &c.CELL_27, &b[0], &b[1],
          &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9], &b[10], &c.FS, &c.PERMFS,
          &c.CELL_41, &c.CELL_42, &c.PRT, &c.PROTM, &c.FS_LINE, &c.BORDIS, &c.BORDIR, buffer,
          length);
}

std::string library_file_name() {
#if defined(_WIN32)
    return "ZIVIZ_O6.dll";
#else
    return "libZIVIZ_O6.so";
#endif
}

SharedLibrary::SharedLibrary(std::filesystem::path file, bool search_beside_first)
    : file_(std::move(file)), search_beside_first_(search_beside_first) {}

SharedLibrary SharedLibrary::beside_program(const std::filesystem::path& program_dir) {
    return SharedLibrary(program_dir / library_file_name(), true);
}

SharedLibrary SharedLibrary::at_path(const std::filesystem::path& file) {
    return SharedLibrary(file, false);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : file_(std::move(other.file_)),
      search_beside_first_(other.search_beside_first_),
      handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    std::swap(file_, other.file_);
    std::swap(search_beside_first_, other.search_beside_first_);
    std::swap(handle_, other.handle_);
    std::swap(entry_, other.entry_);
    return *this;
}

#if defined(_WIN32)

SharedLibrary::~SharedLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::optional<std::string> SharedLibrary::load() {
    if (entry_) return std::nullopt;
    const std::string name = path_text(file_.filename());
    if (!handle_) {
        // Only the program's own directory and the system directory are
        // searched, never the current directory nor PATH, so that a library
        // planted beside a user's document cannot be picked up. The copy
        // beside the program is loaded by its full path; what it needs in turn
        // comes from its own directory or the system directory.
        constexpr DWORD kBesideAndSystem =
            LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
        std::error_code ec;
        if (!search_beside_first_ || std::filesystem::exists(file_, ec)) {
            const std::filesystem::path full = std::filesystem::absolute(file_, ec);
            handle_ = LoadLibraryExW((ec ? file_ : full).c_str(), nullptr, kBesideAndSystem);
        } else {
            handle_ =
                LoadLibraryExW(file_.filename().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
        if (!handle_) {
            return "The calculation library " + name +
                   " could not be loaded: " + platform::system_error_text(GetLastError(), name);
        }
    }
    // The undecorated name, under which 32-bit libraries export their
    // __stdcall entry for the front ends that call them.
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle_), ZIVIZ_O6_ENTRY_NAME);
    if (!proc) {
        return "The calculation library " + name + " has no entry " + ZIVIZ_O6_ENTRY_NAME + ": " +
               platform::system_error_text(GetLastError(), name);
    }
    entry_ = reinterpret_cast<ZIVIZ_O6_Entry>(reinterpret_cast<void*>(proc));
    return std::nullopt;
}

#else

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

namespace {

// What stands at `file`: nothing, an ordinary file, or something else. A pipe
// of the library's name would hold the load until a writer came; a device
// or directory is no library either.
enum class Found { Nothing, File, Other };
Found what_is_at(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return Found::Nothing;
    return S_ISREG(st.st_mode) ? Found::File : Found::Other;
}

// The directories in which the dynamic loader looks for a library's name,
// in its order: those of LD_LIBRARY_PATH, the program's own run path, the
// system's library directories. Its cache of installed libraries is not
// among them. Empty where the loader cannot tell.
std::vector<std::string> loader_directories() {
    std::vector<std::string> out;
#if defined(__GLIBC__)
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self) return out;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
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

// A directory of the search path that names no fixed place: an empty
// element, which the loader reads as the current directory, or a relative
// one, which is taken from the current directory.
bool is_fixed_directory(const std::string& directory) {
    return !directory.empty() && directory.front() == '/';
}

}  // namespace

std::optional<std::string> SharedLibrary::load() {
    if (entry_) return std::nullopt;
    const std::string name = file_.filename().string();
    auto failure = [&](std::string_view reason) {
        return "The calculation library " + name + " could not be loaded: " + std::string(reason);
    };
    if (!handle_) {
        // The copy beside the program comes first; only when there is none
        // is the library looked for by its name along the loader's search
        // path, and then never through a directory that depends on where the
        // program was started from, so that a library planted beside a
        // user's documents cannot be picked up.
        std::filesystem::path chosen;
        const Found beside = what_is_at(file_);
        if (!search_beside_first_ || beside != Found::Nothing) {
            if (beside == Found::Other) return failure(kNotARegularFile);
            chosen = file_;
        } else {
            bool every_directory_fixed = true;
            for (const std::string& directory : loader_directories()) {
                if (!is_fixed_directory(directory)) {
                    every_directory_fixed = false;
                    continue;
                }
                const std::filesystem::path candidate = std::filesystem::path(directory) / name;
                const Found found = what_is_at(candidate);
                if (found == Found::Nothing) continue;
                if (found == Found::Other) {
                    return "The calculation library " + candidate.string() +
                           " could not be loaded: " + kNotARegularFile;
                }
                chosen = candidate;
                break;
            }
            // The loader's cache names installed libraries by fixed paths;
            // it is asked only when no element of the search path could lead
            // it to the current directory first.
            if (chosen.empty()) {
                if (!every_directory_fixed) {
                    return failure(
                        "it is neither beside the program nor in a fixed directory of the "
                        "library search path");
                }
                chosen = name;
            }
        }
        handle_ = dlopen(chosen.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* e = dlerror();
            return failure(e ? e : "unknown reason");
        }
    }
    dlerror();
    void* symbol = dlsym(handle_, ZIVIZ_O6_ENTRY_NAME);
    if (!symbol) {
        const char* e = dlerror();
        return "The calculation library " + name + " has no entry " + ZIVIZ_O6_ENTRY_NAME + ": " +
               (e ? e : "the symbol is missing");
    }
    entry_ = reinterpret_cast<ZIVIZ_O6_Entry>(symbol);
    return std::nullopt;
}

#endif

std::optional<std::string> SharedLibrary::call(LibraryCells& cells, char* buffer,
                                               std::int32_t length) {
    if (auto failure = load()) return failure;
    call_entry(entry_, cells, buffer, length);
    return std::nullopt;
}

}  // namespace fsf
