#include "calculation_library.h"

#include <string_view>
#include <utility>
#include <variant>

#include "platform_text.h"
#include "regular_file.h"
#include "user_directories.h"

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

std::string library_file_name() { return platform::library_file_name("ZIVIZ_O6"); }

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
      library_(std::move(other.library_)),
      entry_(std::exchange(other.entry_, nullptr)),
      loaded_(std::move(other.loaded_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    std::swap(file_, other.file_);
    std::swap(search_beside_first_, other.search_beside_first_);
    std::swap(library_, other.library_);
    std::swap(entry_, other.entry_);
    std::swap(loaded_, other.loaded_);
    return *this;
}

SharedLibrary::~SharedLibrary() = default;

namespace {

// What stands at `file`: nothing, an ordinary file, or something else. A pipe
// of the library's name would hold the load until a writer came; a device
// or directory is no library either.
enum class Found { Nothing, File, Other };
Found what_is_at(const std::filesystem::path& file) {
    switch (platform::file_kind(file)) {
        case platform::FileKind::missing:
            return Found::Nothing;
        case platform::FileKind::regular:
            return Found::File;
        default:
            return Found::Other;
    }
}

// A directory of the search path that names no fixed place: an empty
// element, which the loader reads as the current directory, or a relative
// one, which is taken from the current directory.
bool is_fixed_directory(const std::filesystem::path& directory) { return directory.is_absolute(); }

}  // namespace

std::optional<std::string> SharedLibrary::load() {
    if (entry_) return std::nullopt;
    const std::string name = path_text(file_.filename());
    auto failure = [&](std::string_view reason) {
        return "The calculation library " + name + " could not be loaded: " + std::string(reason);
    };
    if (!library_ && !loaded_.empty()) {
        // Loaded before and unloaded: the same file again.
        auto loaded = platform::LoadedLibrary::load(loaded_);
        if (auto* reason = std::get_if<std::string>(&loaded)) return failure(*reason);
        library_ = std::move(std::get<platform::LoadedLibrary>(loaded));
    }
    if (!library_) {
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
            // Where the program's directory holds none (an installed
            // program), a library of the user's own in the user's data
            // directory, a fixed place of the user's, comes next.
            const auto user = platform::user_data_directory();
            if (const std::filesystem::path* directory =
                    std::get_if<std::filesystem::path>(&user)) {
                const std::filesystem::path candidate = *directory / file_.filename();
                const Found found = what_is_at(candidate);
                if (found == Found::Other) {
                    return "The calculation library " + path_text(candidate) +
                           " could not be loaded: " + kNotARegularFile;
                }
                if (found == Found::File) chosen = candidate;
            }
            bool every_directory_fixed = true;
            for (const std::filesystem::path& directory : platform::library_search_directories()) {
                if (!chosen.empty()) break;
                if (!is_fixed_directory(directory)) {
                    every_directory_fixed = false;
                    continue;
                }
                const std::filesystem::path candidate = directory / file_.filename();
                const Found found = what_is_at(candidate);
                if (found == Found::Nothing) continue;
                if (found == Found::Other) {
                    return "The calculation library " + path_text(candidate) +
                           " could not be loaded: " + kNotARegularFile;
                }
                chosen = candidate;
                break;
            }
            // The loader's own search by the bare name (on POSIX its cache of
            // installed libraries, which names them by fixed paths) is asked
            // only when no element of the search path could lead it to the
            // current directory first.
            if (chosen.empty()) {
                if (!every_directory_fixed) {
                    return failure(
                        "it is neither beside the program, nor in the user's data directory, "
                        "nor in a fixed directory of the library search path");
                }
                chosen = file_.filename();
            }
        }
        auto loaded = platform::LoadedLibrary::load(chosen);
        if (auto* reason = std::get_if<std::string>(&loaded)) return failure(*reason);
        library_ = std::move(std::get<platform::LoadedLibrary>(loaded));
        loaded_ = chosen;
    }
    // On Windows the undecorated name, under which 32-bit libraries export
    // their __stdcall entry for the front ends that call them.
    auto symbol = library_.entry(ZIVIZ_O6_ENTRY_NAME);
    if (auto* reason = std::get_if<std::string>(&symbol)) {
        return "The calculation library " + name + " has no entry " + ZIVIZ_O6_ENTRY_NAME + ": " +
               *reason;
    }
    entry_ = reinterpret_cast<ZIVIZ_O6_Entry>(std::get<void*>(symbol));
    return std::nullopt;
}

bool SharedLibrary::unload_completely() {
    entry_ = nullptr;
    return library_.unload_completely();
}

std::optional<std::string> SharedLibrary::call(LibraryCells& cells, char* buffer,
                                               std::int32_t length) {
    if (auto failure = load()) return failure;
    call_entry(entry_, cells, buffer, length);
    return std::nullopt;
}

}  // namespace fsf
