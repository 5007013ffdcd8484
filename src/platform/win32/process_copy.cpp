#include "process_copy.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "owned_handle.h"

namespace fsf::platform {

bool process_copies_available() { return false; }

std::variant<CopyEnd, std::string> run_in_copy(const std::function<std::string()>&) {
    return std::string("Windows makes no copy of a running process");
}

ProcessFootprint process_footprint() {
    ProcessFootprint out;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return out;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == self) ++out.threads;
        entry.dwSize = sizeof entry;
    }
    return out;
}

}  // namespace fsf::platform
