#include "calculation_library.h"

#include <string_view>
#include <utility>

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

std::string CalculationLibrary::loaded_name() const { return path_text(loaded_file()); }

SharedLibrary::SharedLibrary(std::filesystem::path program_dir,
                             std::optional<LibraryLocation> location)
    : program_dir_(std::move(program_dir)), location_(std::move(location)) {}

SharedLibrary SharedLibrary::beside_program(const std::filesystem::path& program_dir) {
    return SharedLibrary(program_dir, std::nullopt);
}

SharedLibrary SharedLibrary::at_path(const std::filesystem::path& file) {
    return located({LibraryLocation::From::Named, file, {}});
}

SharedLibrary SharedLibrary::located(LibraryLocation location) {
    SharedLibrary library({}, std::move(location));
    if (library.location_->from == LibraryLocation::From::StandIn) {
        library.stand_in_ = library.location_->file;
    }
    return library;
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : program_dir_(std::move(other.program_dir_)),
      location_(std::move(other.location_)),
      stand_in_(std::move(other.stand_in_)),
      library_(std::move(other.library_)),
      entry_(std::exchange(other.entry_, nullptr)),
      loaded_(std::move(other.loaded_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    std::swap(program_dir_, other.program_dir_);
    std::swap(location_, other.location_);
    std::swap(stand_in_, other.stand_in_);
    std::swap(library_, other.library_);
    std::swap(entry_, other.entry_);
    std::swap(loaded_, other.loaded_);
    return *this;
}

SharedLibrary::~SharedLibrary() = default;

namespace {

// What is at `file`: nothing, a regular file, or something else. Anything
// but a regular file is refused before loading: a pipe with the library's
// name would block the load until a writer came, and a device or directory
// cannot be a library either.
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

// Whether a search-path element depends on the current directory: an empty
// element, which the loader treats as the current directory, or a relative
// one, which is resolved against it.
bool is_fixed_directory(const std::filesystem::path& directory) { return directory.is_absolute(); }

std::string not_loaded(const std::filesystem::path& file, std::string_view reason) {
    return "The calculation library " + path_text(file) +
           " could not be loaded: " + std::string(reason);
}

}  // namespace

LibraryLocation locate_library(const platform::FilePlaces& places,
                               const std::optional<std::filesystem::path>& named) {
    using From = LibraryLocation::From;
    if (named) return {From::Named, *named, {}};
    const std::string name = library_file_name();
    // A file here is taken. Anything else with that name stops the search
    // with its reason, so that the user's own library is never silently
    // passed over for another one.
    std::optional<LibraryLocation> result;
    auto take = [&](From from, const std::filesystem::path& file, std::string_view shown) {
        switch (what_is_at(file)) {
            case Found::Nothing:
                return false;
            case Found::File:
                result = LibraryLocation{from, file, {}};
                return true;
            case Found::Other:
                result =
                    LibraryLocation{From::Nowhere, file,
                                    not_loaded(shown.empty() ? file : shown, kNotARegularFile)};
                return true;
        }
        return false;
    };
    if (take(From::BesideProgram, places.program_dir / name, name)) return *result;
    // Never search a directory that depends on where the program was started
    // from, so that a library planted next to a user's documents cannot be
    // picked up.
    bool every_directory_fixed = true;
    for (const std::filesystem::path& directory : platform::library_search_directories()) {
        if (!is_fixed_directory(directory)) {
            every_directory_fixed = false;
            continue;
        }
        if (take(From::SearchPath, directory / name, {})) return *result;
    }
    if (places.user_data && take(From::UserData, *places.user_data / name, {})) return *result;
    if (take(From::StandIn, places.program_dir / kStandInFolder / name, {})) return *result;
    if (every_directory_fixed) return {From::Loader, name, {}};
    return {From::Nowhere, name,
            not_loaded(name, places.installed
                                 ? "it is neither beside the program, nor in a fixed directory "
                                   "of the library search path, nor in the user's data directory"
                                 : "it is neither beside the program, nor in a fixed directory "
                                   "of the library search path")};
}

std::string library_name(const LibraryLocation& location) {
    if (location.from == LibraryLocation::From::StandIn) {
        return std::string(kStandInName) + " (" + path_text(location.file) + ")";
    }
    return path_text(location.file);
}

std::string SharedLibrary::loaded_name() const {
    if (loaded_.empty()) return {};
    if (loaded_stand_in()) return library_name({LibraryLocation::From::StandIn, loaded_, {}});
    return path_text(loaded_);
}

Outcome<> SharedLibrary::load() {
    if (entry_) return {};
    if (!library_ && !loaded_.empty()) {
        // It was loaded before and then unloaded: load the same file again.
        auto loaded = platform::LoadedLibrary::load(loaded_);
        if (!loaded) return Failure{not_loaded(loaded_.filename(), reason_of(loaded))};
        library_ = *std::move(loaded);
    }
    if (!library_) {
        // When constructed with the program's directory, the file is chosen
        // at the first load, the same way the program chooses it at start-up.
        if (!location_) {
            location_ = locate_library(platform::file_places(program_dir_));
            if (location_->from == LibraryLocation::From::StandIn) stand_in_ = location_->file;
        }
        const LibraryLocation& chosen = *location_;
        if (chosen.from == LibraryLocation::From::Nowhere) return Failure{chosen.failure};
        if (chosen.from == LibraryLocation::From::Named &&
            what_is_at(chosen.file) == Found::Other) {
            return Failure{not_loaded(chosen.file.filename(), kNotARegularFile)};
        }
        auto loaded = platform::LoadedLibrary::load(chosen.file);
        if (!loaded) return Failure{not_loaded(chosen.file.filename(), reason_of(loaded))};
        library_ = *std::move(loaded);
        loaded_ = chosen.file;
    }
    const std::string name = path_text(loaded_.filename());
    // On Windows this is the undecorated name, which is how 32-bit libraries
    // export their __stdcall entry for the front ends that call them.
    auto symbol = library_.entry(ZIVIZ_O6_ENTRY_NAME);
    if (!symbol) {
        return Failure{"The calculation library " + name + " has no entry " + ZIVIZ_O6_ENTRY_NAME +
                       ": " + reason_of(symbol)};
    }
    entry_ = reinterpret_cast<ZIVIZ_O6_Entry>(*symbol);
    return {};
}

bool SharedLibrary::unload_completely() {
    entry_ = nullptr;
    return library_.unload_completely();
}

Outcome<> SharedLibrary::call(LibraryCells& cells, char* buffer, std::int32_t length) {
    if (auto loaded = load(); !loaded) return loaded;
    call_entry(entry_, cells, buffer, length);
    return {};
}

}  // namespace fsf
