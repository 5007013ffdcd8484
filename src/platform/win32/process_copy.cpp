#include "process_copy.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "owned_handle.h"

namespace fsf::platform {

bool process_copies_available() { return false; }

std::size_t threads_running() {
    // NtGetNextThread of ntdll hands out this process's threads one after the
    // other; a snapshot of every thread of the system costs some ten
    // milliseconds under wine, more than a case.
    using NextThread = LONG(WINAPI*)(HANDLE, HANDLE, ACCESS_MASK, ULONG, ULONG, PHANDLE);
    static const auto next = reinterpret_cast<NextThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtGetNextThread")));
    std::size_t threads = 0;
    if (next) {
        OwnedHandle thread;
        HANDLE following = nullptr;
        while (next(GetCurrentProcess(), thread ? thread.get() : nullptr,
                    THREAD_QUERY_LIMITED_INFORMATION, 0, 0, &following) >= 0) {
            thread.reset(following);
            ++threads;
        }
        return threads;
    }
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
    }
    return threads;
}

// No copies are made here: the threads alone tell whether a library can be
// unloaded between cases.
struct ProcessState {
    std::size_t threads = 0;
};

std::shared_ptr<const ProcessState> process_state() {
    return std::make_shared<const ProcessState>(ProcessState{threads_running()});
}

std::optional<std::string> copy_obstacle(const ProcessState& before, const ProcessState& after) {
    if (after.threads > before.threads) return "the library started a thread while loading";
    return std::nullopt;
}

namespace {
constexpr const char* kNoCopies = "Windows makes no copy of a running process";
}  // namespace

bool CopyLink::send(std::string_view) { return false; }
void CopyLink::start_next() {}

struct CopyMaker::State {};
CopyMaker::CopyMaker() = default;
CopyMaker::~CopyMaker() = default;
std::variant<ProcessCopy, std::string> CopyMaker::make(const std::function<void()>&,
                                                       const std::function<void(CopyLink&)>&) {
    return std::string(kNoCopies);
}

struct ProcessCopy::State {};
ProcessCopy::ProcessCopy(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessCopy::ProcessCopy(ProcessCopy&& other) noexcept = default;
ProcessCopy& ProcessCopy::operator=(ProcessCopy&& other) noexcept = default;
ProcessCopy::~ProcessCopy() = default;
ProcessId ProcessCopy::id() const { return 0; }
void ProcessCopy::start() {}
bool ProcessCopy::receive(std::string&, bool) { return false; }
std::optional<ProcessEnd> ProcessCopy::end(bool) {
    return ProcessEnd{ProcessEnd::Kind::lost, 0, kNoCopies};
}

}  // namespace fsf::platform
