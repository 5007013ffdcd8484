// The interface through which the calculation run calls the library. Tests
// substitute their own implementation.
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

// Every argument of the 49-argument call except the record. The program keeps
// one of these for its whole run; each value is zero until the library writes it.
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

// Calls `entry` with the values, the buffer and the length, in the order the
// signature requires.
void call_entry(ZIVIZ_O6_Entry entry, LibraryCells& cells, char* buffer, std::int32_t length);

class CalculationLibrary {
  public:
    virtual ~CalculationLibrary() = default;
    // Calls the entry once. Fails, naming the file or the entry, when the
    // library cannot be loaded or lacks the entry.
    virtual Outcome<> call(LibraryCells& cells, char* buffer, std::int32_t length) = 0;
    // The file the library was loaded from, once it has been loaded; empty
    // for a library that is not a separate file.
    virtual std::filesystem::path loaded_file() const { return {}; }
    // How the program describes the loaded library to the user; empty in the
    // same cases.
    virtual std::string loaded_name() const;
};

// The file name of the library on this platform.
std::string library_file_name();

// The folder beside the program where the packages install the stand-in
// library and the PATH.DAT that points to its sample data. It is kept apart
// from the program so that a user's own library, placed beside the program,
// in the user's data directory or on the search path, is found first.
inline constexpr const char* kStandInFolder = "stand-in";
// How the program, the batch's summary and its report refer to the stand-in.
inline constexpr const char* kStandInName = "the stand-in";

// Which library file the program will load. It is chosen before loading so
// that start-up can tell whether it is the stand-in.
struct LibraryLocation {
    enum class From { Named, BesideProgram, SearchPath, UserData, StandIn, Loader, Nowhere };
    From from = From::Nowhere;
    // The file; for Loader just the bare name, which the system loader
    // resolves with its own search (on POSIX, its cache of installed libraries).
    std::filesystem::path file;
    // For Nowhere, or for a file that is not a library: why nothing can be loaded.
    std::string failure;
};

// Chooses, in this order: the file named with --library, exactly; the one
// beside the program; one in a fixed directory of the platform's library
// search path (never one that depends on the current directory); for an
// installed copy, the one in the user's data directory; the stand-in in its
// folder; and last, the bare name through the system loader's own search,
// provided no element of the search path could lead it to the current
// directory. The loader's cache comes last because its contents can only be
// discovered by loading.
LibraryLocation locate_library(const platform::FilePlaces& places,
                               const std::optional<std::filesystem::path>& named = std::nullopt);

// The library as the program describes it to the user: "the stand-in" with
// its file, or otherwise just the file.
std::string library_name(const LibraryLocation& location);

// A library file loaded at the first call. Constructed with the program's
// directory, it chooses the file with locate_library() when it first loads;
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
    // The entry after a successful load(), otherwise null; for callers that
    // call a test library more than once.
    ZIVIZ_O6_Entry entry() const { return entry_; }
    std::filesystem::path loaded_file() const override { return loaded_; }
    std::string loaded_name() const override;
    // Whether the loaded file is the stand-in in its folder.
    bool loaded_stand_in() const { return loaded_ == stand_in_; }
    // Unloads the library so that the next call loads it afresh from the same
    // file, without searching again. Returns false if the library stayed in
    // the process (see LoadedLibrary::unload_completely).
    bool unload_completely();

  private:
    SharedLibrary(std::filesystem::path program_dir, std::optional<LibraryLocation> location);
    std::filesystem::path program_dir_;
    // Empty until chosen, when constructed with the program's directory.
    std::optional<LibraryLocation> location_;
    std::filesystem::path stand_in_;
    platform::LoadedLibrary library_;
    ZIVIZ_O6_Entry entry_ = nullptr;
    // Where the library was found: beside the program, along the search path,
    // or by bare name through the system loader's own search.
    std::filesystem::path loaded_;
};

// An entry point already in this process, for tests and tools that link a
// library in.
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
