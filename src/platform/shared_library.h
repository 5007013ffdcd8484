// A library loaded into the program by its file, its entries looked up, and
// unloaded again; with the places where the system's loader looks for a
// library by its name.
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

// A library in the program, unloaded by its destructor.
class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    LoadedLibrary(LoadedLibrary&& other) noexcept;
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary();

    explicit operator bool() const { return handle_ != nullptr; }

    // Unloads the library now. False when the system keeps it in the
    // program all the same (loaded a second time elsewhere, or pinned by
    // the library itself): its data would then not start afresh at the next
    // load.
    bool unload_completely();

    // The address of the entry `name`, or the loader's reason why there is
    // none.
    Outcome<void*> entry(const char* name) const;

    // Loads `file`. A path with a directory is loaded as that very file (on
    // POSIX at once and for this library alone, RTLD_NOW | RTLD_LOCAL; on
    // Windows by its full path, what it needs in turn from its own directory
    // or the system directory). A bare name is looked for by the loader: on
    // POSIX along its search path and cache; on Windows in the system
    // directory only, never the current directory nor PATH. The reason of a
    // failure is the loader's own (on Windows the system's sentence, the
    // file's name in its place).
    static Outcome<LoadedLibrary> load(const std::filesystem::path& file);

  private:
    LoadedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* handle_ = nullptr;
    std::string name_;  // the file's name, for the reasons
};

// The directories in which the loader looks for a library given by its bare
// name, in its order. On POSIX those of LD_LIBRARY_PATH, the program's own
// run path and the system's library directories, an empty or relative
// element as it stands (the loader takes it from the current directory);
// its cache of installed libraries is not among them; empty where the loader
// cannot tell. On Windows the system directory.
std::vector<std::filesystem::path> library_search_directories();

}  // namespace fsf::platform
