#include "process_copy.h"

#include <windows.h>

#include "owned_handle.h"

namespace fsf::platform {

bool process_copies_available() { return false; }

std::size_t threads_running() {
    // NtGetNextThread hands out this process's threads one after the other;
    // a snapshot of every thread of the system costs more than a case.
    using NextThread = LONG(WINAPI*)(HANDLE, HANDLE, ACCESS_MASK, ULONG, ULONG, PHANDLE);
    static const auto next = reinterpret_cast<NextThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtGetNextThread")));
    std::size_t threads = 0;
    OwnedHandle thread;
    for (HANDLE following = nullptr;
         next && next(GetCurrentProcess(), thread ? thread.get() : nullptr,
                      THREAD_QUERY_LIMITED_INFORMATION, 0, 0, &following) >= 0;
         ++threads) {
        thread.reset(following);
    }
    return threads;
}

// Copies are never made here: only the threads tell whether a library can
// be unloaded between cases.
struct ProcessState {
    std::size_t threads = 0;
};

std::shared_ptr<const ProcessState> process_state() {
    return std::make_shared<const ProcessState>(ProcessState{threads_running()});
}

Outcome<> copies_fresh(const ProcessState& before, const ProcessState& after) {
    if (after.threads > before.threads)
        return Failure{"the library started a thread while loading"};
    return {};
}

constexpr const char* kNoCopies = "Windows makes no copy of a running process";

Outcome<std::pair<MessageLink, MessageLink>> MessageLink::pair() { return Failure{kNoCopies}; }
bool MessageLink::send(std::string_view) { return false; }
bool MessageLink::receive(std::string&, bool) { return false; }
Outcome<ProcessId> copy_this_process() { return Failure{kNoCopies}; }
std::pair<ProcessId, ProcessEnd> next_child_end() { return {0, {}}; }
Outcome<CopyTurn> CopyTurn::make() { return Failure{kNoCopies}; }
void CopyTurn::take() {}
void CopyTurn::give() {}

}  // namespace fsf::platform
