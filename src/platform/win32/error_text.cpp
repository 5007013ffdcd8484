#include "error_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "text_encoding.h"

namespace fsf::platform {

std::string errno_text(int error) { return std::strerror(error); }

SystemError last_system_error() { return GetLastError(); }

std::string system_error_text(SystemError code, std::string_view file) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring sentence(text ? text : L"", text ? n : 0);
    if (text) LocalFree(text);
    // Some sentences run over two lines; a message shows them as one.
    for (wchar_t& ch : sentence) {
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    }
    std::string out = text_from_wide(sentence);
    if (!file.empty()) {
        for (std::size_t at = out.find("%1"); at != std::string::npos;
             at = out.find("%1", at + file.size())) {
            out.replace(at, 2, file);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) out = "system error " + std::to_string(code);
    return out;
}

}  // namespace fsf::platform
