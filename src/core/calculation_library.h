// The one interface through which the calculation run calls the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "outcome.h"
#include "shared_library.h"
#include "user_directories.h"
#include "ziviz_o6.h"

namespace fsf {

// Every cell of the 49-argument call but the record. The program keeps one of
// these for its whole run; every cell is zero until the library writes it.
struct LibraryCells {
    std::int32_t CMODE = 0, D_YN = 0, B_DIST = 0;
    double PAR4 = 0;
    double D_TXRX = 0;
    std::int32_t H_TX_TDB = 0, CELL_07 = 0, CELL_08 = 0, ERR_VALUE = 0, CELL_10 = 0, CELL_11 = 0;
    float HEFF = 0, DH = 0, CDH = 0;
    std::int32_t CELL_15_25[11] = {};
    float CELL_26 = 0, CELL_27 = 0;
    std::int32_t CELL_28_38[11] = {};
    float FS = 0, PERMFS = 0;
    std::int32_t CELL_41 = 0, CELL_42 = 0;
    float PRT = 0, PROTM = 0, FS_LINE = 0;
    double BORDIS = 0, BORDIR = 0;
};

// Calls `entry` with the cells, the buffer and the length, in the order of
// the signature.
void call_entry(ZIVIZ_O6_Entry entry, LibraryCells& cells, char* buffer, std::int32_t length);

class CalculationLibrary {
  public:
    virtual ~CalculationLibrary() = default;
    // Calls the entry once. Fails, naming the file or the entry, when the
    // library cannot be loaded or has no entry.
    virtual Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) = 0;
    // The file the library was loaded from, once it has been; empty for a
    // library that is no file of its own.
    virtual std::filesystem::path loaded_file() const { return {}; }
    // How the program names the library loaded to its user; empty as above.
    virtual std::string loaded_name() const;
};

// The file name under which the platform's build of the library is looked for.
std::string library_file_name();

// The folder beside the program in which the packages put the stand-in
// library, and the packaged PATH.DAT that names its sample data: apart
// from the program, so that a library of the user's own, put beside the
// program, in the user's data directory or on the search path, comes first.
inline constexpr const char* kStandInFolder = "stand-in";
// How the program, the batch's summary and its report name that library.
inline constexpr const char* kStandInName = "the stand-in";

// Which library file the program will load, chosen before it is loaded, so
// that the start-up knows whether it is the stand-in.
struct LibraryLocation {
    enum class From { Named, BesideProgram, SearchPath, UserData, StandIn, Loader, Nowhere };
    From from = From::Nowhere;
    // The file; for Loader the bare name, which the loader's own search
    // (on POSIX its cache of installed libraries) resolves.
    std::filesystem::path file;
    // For Nowhere, or a file that is no library: why none can be loaded.
    std::string failure;
};

// The choice, in this order: the file named (--library), exactly; the one
// beside the program; one in a fixed directory of the platform's library
// search path (never one that depends on the current directory); for an
// installed copy, the one in the user's data directory; the stand-in in
// its folder; last, the bare name through the loader's own search, where
// no element of the search path could lead it to the current directory.
// The loader's cache comes last because what it holds is known only by
// loading.
LibraryLocation locate_library(const platform::FilePlaces& places,
                               const std::optional<std::filesystem::path>& named = std::nullopt);

// The library as the program names it to its user: "the stand-in" with its
// file, else the file.
std::string library_name(const LibraryLocation& location);

// A library file loaded at the first call. Constructed with the program's
// directory, it chooses the file by locate_library() when it first loads;
// constructed with a location or a file path, it loads exactly that file.
class SharedLibrary : public CalculationLibrary {
  public:
    static SharedLibrary beside_program(const std::filesystem::path& program_dir);
    static SharedLibrary at_path(const std::filesystem::path& file);
    static SharedLibrary located(LibraryLocation location);
    SharedLibrary(SharedLibrary&&) noexcept;
    SharedLibrary& operator=(SharedLibrary&&) noexcept;
    ~SharedLibrary() override;

    Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) override;

    // Loads the library and finds the entry without calling it.
    Outcome<> load();
    // The entry once load() succeeded, otherwise null; for callers that need
    // more than one call of a test library.
    ZIVIZ_O6_Entry entry() const { return entry_; }
    std::filesystem::path loaded_file() const override { return loaded_; }
    std::string loaded_name() const override;
    // Whether the file loaded is the stand-in in its folder.
    bool loaded_stand_in() const { return loaded_ == stand_in_; }
    // Unloads the library, to be loaded afresh at the next call from the
    // file it was found in, not looked for again; false when it stayed in
    // the program (LoadedLibrary::unload_completely).
    bool unload_completely();

  private:
    SharedLibrary(std::filesystem::path program_dir, std::optional<LibraryLocation> location);
    std::filesystem::path program_dir_;
    // Empty until chosen, for a library constructed with the program's
    // directory.
    std::optional<LibraryLocation> location_;
    std::filesystem::path stand_in_;
    platform::LoadedLibrary library_;
    ZIVIZ_O6_Entry entry_ = nullptr;
    // As it was found: beside the program, along the search path, or by the
    // bare name through the loader's own search.
    std::filesystem::path loaded_;
};

// An entry in this process, for tests and tools that link a library in.
class EntryLibrary : public CalculationLibrary {
  public:
    explicit EntryLibrary(ZIVIZ_O6_Entry entry) : entry_(entry) {}
    Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) override {
        call_entry(entry_, cells, buffer, length);
        return {};
    }

  private:
    ZIVIZ_O6_Entry entry_;
};

}  // namespace fsf
