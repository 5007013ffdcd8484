// The one interface through which the calculation run calls the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "shared_library.h"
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
    // Calls the entry once. Returns a failure text, naming the file or the
    // entry, when the library cannot be loaded or has no entry.
    virtual std::optional<std::string> call(LibraryCells& cells, char* buffer,
                                            std::int32_t length) = 0;
    // The file the library was loaded from, once it has been; empty for a
    // library that is no file of its own.
    virtual std::filesystem::path loaded_file() const { return {}; }
};

// The file name under which the platform's build of the library is looked for.
std::string library_file_name();

// A library file loaded at the first call. Constructed with the program's
// directory, it looks for library_file_name() there first and then through
// the platform's ordinary search (never the current directory); constructed
// with a file path, it loads exactly that file.
class SharedLibrary : public CalculationLibrary {
  public:
    static SharedLibrary beside_program(const std::filesystem::path& program_dir);
    static SharedLibrary at_path(const std::filesystem::path& file);
    SharedLibrary(SharedLibrary&&) noexcept;
    SharedLibrary& operator=(SharedLibrary&&) noexcept;
    ~SharedLibrary() override;

    std::optional<std::string> call(LibraryCells& cells, char* buffer,
                                    std::int32_t length) override;

    // Loads the library and finds the entry without calling it.
    std::optional<std::string> load();
    // The entry once load() succeeded, otherwise null; for callers that need
    // more than one call of a test library.
    ZIVIZ_O6_Entry entry() const { return entry_; }
    std::filesystem::path loaded_file() const override { return loaded_; }
    // Unloads the library, to be loaded afresh at the next call from the
    // file it was found in, not looked for again; false when it stayed in
    // the program (LoadedLibrary::unload_completely).
    bool unload_completely();

  private:
    SharedLibrary(std::filesystem::path file, bool search_beside_first);
    std::filesystem::path file_;
    bool search_beside_first_ = false;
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
    std::optional<std::string> call(LibraryCells& cells, char* buffer,
                                    std::int32_t length) override {
        call_entry(entry_, cells, buffer, length);
        return std::nullopt;
    }

  private:
    ZIVIZ_O6_Entry entry_;
};

}  // namespace fsf
