/*
 * Writes text to the standard stream the process was given or, when it has none, to the console of
 * the process that started it, attached for that one write; text that cannot be written is dropped
 * silently.
 */
#include "console_text.h"

#include <windows.h>

#include "owned_handle.h"

namespace fsf::platform {

namespace {

void write_all(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        // One call may take only part of the text; zero bytes written ends the loop.
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

}  // namespace

void write_for_user(std::string_view text, bool error) {
    const HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) {
        write_all(given, text);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    OwnedHandle console(CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (console) write_all(console.get(), text);
    FreeConsole();
}

}  // namespace fsf::platform
