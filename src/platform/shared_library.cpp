// Shared by both platforms: passing a loaded library from one owner to
// another. Loading, looking up entries and unloading are system-specific
// (posix/ and win32/shared_library.cpp).
#include "shared_library.h"

#include <utility>

namespace fsf::platform {

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)) {}

// Swaps, so that the library this object held goes to `other`, which will
// unload it in turn.
LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(name_, other.name_);
    return *this;
}

}  // namespace fsf::platform
