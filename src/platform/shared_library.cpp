// Both platforms: a loaded library passed on from one owner to another. The
// loading, the entries and the unloading are the system's own (posix/ and
// win32/shared_library.cpp).
#include "shared_library.h"

#include <utility>

namespace fsf::platform {

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)) {}

// The library that this one held goes to `other`, which unloads it in turn.
LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(name_, other.name_);
    return *this;
}

}  // namespace fsf::platform
