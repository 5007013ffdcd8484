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

bool CopyLink::send(std::string_view) { return false; }
void CopyLink::start_next() {}

struct CopyMaker::State {};
CopyMaker::CopyMaker() = default;
CopyMaker::~CopyMaker() = default;
Outcome<ProcessCopy> CopyMaker::make(const std::function<void()>&,
                                     const std::function<void(CopyLink&)>&) {
    return Failure{"Windows makes no copy of a running process"};
}

struct ProcessCopy::State {};
ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;
ProcessId ProcessCopy::id() const { return 0; }
void ProcessCopy::start() {}
bool ProcessCopy::receive(std::string&, bool) { return false; }
std::optional<ProcessEnd> ProcessCopy::end(bool) { return std::nullopt; }

}  // namespace fsf::platform
