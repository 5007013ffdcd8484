// A descriptor (POSIX) or handle (Windows) owned by one object and closed by
// its destructor, so that no code path forgets to close it or closes it twice.
#pragma once

#include <cstdint>
#include <utility>

namespace fsf::platform {

#if defined(_WIN32)
using NativeHandle = void*;  // HANDLE
#else
using NativeHandle = int;
#endif

// The value meaning "no handle": -1 on POSIX, INVALID_HANDLE_VALUE on Windows.
NativeHandle no_handle();

class OwnedHandle {
  public:
    OwnedHandle() : handle_(no_handle()) {}
    explicit OwnedHandle(NativeHandle handle) : handle_(valid(handle) ? handle : no_handle()) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    NativeHandle get() const { return handle_; }
    explicit operator bool() const { return valid(handle_); }
    // Gives up ownership of the handle without closing it.
    NativeHandle release() { return std::exchange(handle_, no_handle()); }
    // Closes the current handle and takes ownership of `handle`.
    void reset(NativeHandle handle = no_handle());
    // Closes the handle now. Returns false (with the system's error set) if
    // closing failed, which for a written file can mean lost data.
    bool close();

    // A null handle is also invalid, because Windows returns null from some
    // calls and INVALID_HANDLE_VALUE from others.
    static bool valid(NativeHandle handle);

  private:
    NativeHandle handle_;
};

}  // namespace fsf::platform
