#include "parent_link.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "error_text.h"
#include "parent_link_parts.h"

namespace fsf::platform {

std::variant<ParentLink, std::string> ParentLink::take(std::string_view text) {
    // "<channel>,<parent>", as ChildProcess writes it: the channel is the
    // value of the inherited handle.
    auto link = linking::read_link_text<std::uintptr_t>(text);
    if (auto* reason = std::get_if<std::string>(&link)) return std::move(*reason);
    const auto [value, parent] = std::get<linking::LinkText<std::uintptr_t>>(link);
    const HANDLE channel = reinterpret_cast<HANDLE>(value);
    // The standard streams carry what a library prints, never the answer.
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (channel == GetStdHandle(stream)) {
            return "the channel " + std::to_string(value) + " is a standard stream";
        }
    }
    DWORD flags = 0;
    if (!OwnedHandle::valid(channel) || !GetHandleInformation(channel, &flags)) {
        return "the channel " + std::to_string(value) + ": " + system_error_text(GetLastError());
    }
    // Not handed on to what a library starts.
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
    return ParentLink(OwnedHandle(channel), parent);
}

// The parent's job object, closed when the parent ends however it ends,
// ends this process and everything in the job.
void ParentLink::end_with_parent() const {}

std::optional<std::string> ParentLink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(channel_.get(), bytes.data(), size, &n, nullptr) || n == 0) {
            return system_error_text(GetLastError());
        }
        bytes.remove_prefix(n);
    }
    return std::nullopt;
}

void no_crash_reports() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

// The job of this process holds everything it started.
void end_descendants() {}

void end_this_process_now(int status) {
    // No DLL is told of the end, no exit handler runs.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace fsf::platform
