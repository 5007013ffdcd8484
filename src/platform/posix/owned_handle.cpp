#include "owned_handle.h"

#include <unistd.h>

namespace fsf::platform {

NativeHandle no_handle() { return -1; }

bool OwnedHandle::valid(NativeHandle handle) { return handle >= 0; }

void OwnedHandle::reset(NativeHandle handle) {
    // Never retry on EINTR: on Linux the descriptor is closed either way.
    if (valid(handle_)) ::close(handle_);
    handle_ = valid(handle) ? handle : no_handle();
}

bool OwnedHandle::close() {
    if (!valid(handle_)) return true;
    return ::close(release()) == 0;
}

}  // namespace fsf::platform
