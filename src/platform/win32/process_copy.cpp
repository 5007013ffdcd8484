#include "process_copy.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "owned_handle.h"

namespace fsf::platform {

bool process_copies_available() { return false; }

struct ProcessCopy::State {};

ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;

std::variant<ProcessCopy, std::string> ProcessCopy::make(const std::function<void()>&,
                                                         const std::function<std::string()>&,
                                                         NextStart) {
    return std::string("Windows makes no copy of a running process");
}

void ProcessCopy::start() {}

void ProcessCopy::take_output(const std::function<bool(std::string_view)>&) {}

std::variant<CopyEnd, std::string> ProcessCopy::wait() {
    return std::string("Windows makes no copy of a running process");
}

namespace {

// NtGetNextThread of ntdll: the threads of one process, handed out one after
// the other, without a snapshot of every thread of the system (which under
// wine costs some ten milliseconds, more than a case).
using NextThread = LONG(WINAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                 ULONG attributes, ULONG flags, PHANDLE next);

NextThread next_thread() {
    static const NextThread found = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<NextThread>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "NtGetNextThread")))
                     : nullptr;
    }();
    return found;
}

std::size_t threads_by_snapshot() {
    std::size_t threads = 0;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return threads;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == self) ++threads;
        entry.dwSize = sizeof entry;
    }
    return threads;
}

}  // namespace

ProcessFootprint process_footprint() {
    ProcessFootprint out;
    const NextThread next = next_thread();
    if (!next) {
        out.threads = threads_by_snapshot();
        return out;
    }
    OwnedHandle thread;
    HANDLE following = nullptr;
    while (next(GetCurrentProcess(), thread ? thread.get() : nullptr,
                THREAD_QUERY_LIMITED_INFORMATION, 0, 0, &following) >= 0) {
        thread.reset(following);
        ++out.threads;
    }
    return out;
}

}  // namespace fsf::platform
