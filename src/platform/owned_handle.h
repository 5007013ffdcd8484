// A descriptor (POSIX) or handle (Windows) owned by one object and closed by
// its destructor, so that no path forgets it and none closes it twice.
#pragma once

#include <cstdint>
#include <utility>

namespace fsf::platform {

#if defined(_WIN32)
using NativeHandle = void*;  // HANDLE
#else
using NativeHandle = int;
#endif

// The value that owns nothing: -1 on POSIX, INVALID_HANDLE_VALUE on Windows.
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
    // Gives the handle up without closing it.
    NativeHandle release() { return std::exchange(handle_, no_handle()); }
    // Closes what it owned and takes `handle`.
    void reset(NativeHandle handle = no_handle());
    // Closes it now; false (with the system's error set) when closing
    // failed, which for a file written to can mean lost bytes.
    bool close();

    // Null handles count as none too: Windows returns null from some calls
    // and INVALID_HANDLE_VALUE from others.
    static bool valid(NativeHandle handle);

  private:
    NativeHandle handle_;
};

}  // namespace fsf::platform
