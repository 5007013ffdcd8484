// Loading a library file into the program, looking up its entries and
// unloading it again; and the places where the system's loader looks for a
// library given by name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outcome.h"

namespace fsf::platform {

// The file name of a library called `stem` on this system:
// "lib<stem>.so" on POSIX, "<stem>.dll" on Windows.
std::string library_file_name(std::string_view stem);

// A library loaded into the program; the destructor unloads it.
class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    LoadedLibrary(LoadedLibrary&& other) noexcept;
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary();

    explicit operator bool() const { return handle_ != nullptr; }

    // Unloads the library now. Returns false if the system keeps it in the
    // process anyway (because it was loaded a second time elsewhere, or the
    // library pinned itself); its data would then not start afresh at the
    // next load.
    bool unload_completely();

    // The address of the entry `name`, or the loader's reason why it cannot
    // be found.
    Outcome<void*> entry(const char* name) const;

    // Loads `file`. A path with a directory loads exactly that file (on POSIX
    // immediately and privately, with RTLD_NOW | RTLD_LOCAL; on Windows by its
    // full path, with its own dependencies taken from its directory or the
    // system directory). A bare name is searched for by the loader: on POSIX
    // along its search path and cache; on Windows only in the system
    // directory, never in the current directory or along PATH. A failure's
    // reason is the loader's own (on Windows the system's message, with the
    // file's name filled in).
    static Outcome<LoadedLibrary> load(const std::filesystem::path& file);

  private:
    LoadedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* handle_ = nullptr;
    std::string name_;  // the file's name, used in failure reasons
};

// The directories where the loader looks for a library given by bare name, in
// the loader's order. On POSIX: those of LD_LIBRARY_PATH, the program's own
// run path and the system's library directories, with empty or relative
// elements returned as they are (the loader resolves them against the
// current directory). The loader's cache of installed libraries is not
// included, and the list is empty if the loader cannot say. On Windows: the
// system directory.
std::vector<std::filesystem::path> library_search_directories();

}  // namespace fsf::platform
