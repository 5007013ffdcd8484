/*
 * Converts between the program's 8-bit text in code page 1252 and the wide strings and paths that
 * Windows uses. The path functions only wrap the two text functions. Each of those calls the
 * system twice, first to measure the result and then to fill a string of exactly that size.
 */
#include "text_encoding.h"

#include <windows.h>

namespace fsf::platform {

namespace {
constexpr UINT kCodePage = 1252;
}

bool outside_texts_are_utf8() { return false; }

std::string text_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    // With the length passed explicitly, the view needs no terminating zero and none is counted in
    // the result.
    const int size = static_cast<int>(text.size());
    // No best fit: a character that code page 1252 lacks becomes '?', never a
    // look-alike that could name a different file.
    const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr,
                                      0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, "?",
                            nullptr);
    }
    return out;
}

std::wstring wide_from_text(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(kCodePage, 0, text.data(), size, nullptr, 0);
    // A failed measurement gives 0, so the result is then empty.
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(kCodePage, 0, text.data(), size, out.data(), n);
    return out;
}

std::string path_text(const std::filesystem::path& path) { return text_from_wide(path.native()); }

std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(wide_from_text(text));
}

}  // namespace fsf::platform
