/*
 * Closes Win32 handles, counting both null and INVALID_HANDLE_VALUE as empty because system calls
 * report failure with either.
 */
#include "owned_handle.h"

#include <windows.h>

namespace fsf::platform {

NativeHandle no_handle() { return INVALID_HANDLE_VALUE; }

bool OwnedHandle::valid(NativeHandle handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void OwnedHandle::reset(NativeHandle handle) {
    if (valid(handle_)) CloseHandle(handle_);
    // Null is stored as INVALID_HANDLE_VALUE, leaving one empty value.
    handle_ = valid(handle) ? handle : no_handle();
}

bool OwnedHandle::close() {
    // Holding nothing counts as success.
    if (!valid(handle_)) return true;
    return CloseHandle(release()) != 0;
}

}  // namespace fsf::platform
