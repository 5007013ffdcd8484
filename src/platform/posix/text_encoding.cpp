#include "text_encoding.h"

namespace fsf::platform {

bool outside_texts_are_utf8() { return true; }

// Latin-1 is the first 256 code points of Unicode, so each byte maps directly
// to its character.
std::string text_from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        const auto code = static_cast<unsigned long>(ch);
        out.push_back(code <= 0xFF ? static_cast<char>(static_cast<unsigned char>(code)) : '?');
    }
    return out;
}

std::wstring wide_from_text(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char ch : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    return out;
}

// File names are plain bytes here and are used as they are.
std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

}  // namespace fsf::platform
