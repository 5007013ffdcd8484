// The program's 8-bit character set where it meets the platform.
//
// A text of the program holds one byte per character. On Windows the bytes
// are those of code page 1252 (Windows-1252), the set in which the record is
// handed to the library and the three files are written there; elsewhere
// they are Latin-1. The two agree on 0xA0 to 0xFF (the micro sign is 0xB5 in
// both); 0x80 to 0x9F hold the euro sign and the typographic characters on
// Windows only. Windows names files in UTF-16, so its paths are converted
// here, and only here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fsf {

// A text from outside (the library's record, the three files) as a text of
// the program: a zero byte, which would cut a fixed-width text, becomes a
// blank.
inline void blanks_for_zero_bytes(std::string& text) {
    for (char& ch : text) {
        if (ch == '\0') ch = ' ';
    }
}

// The reason given where something other than an ordinary file (a pipe, a
// device) stands in the place of a file that the program writes or loads.
inline constexpr const char* kNotARegularFile = "it is not a regular file";

// A path as the program's 8-bit text, for a message that names a file. On
// Windows a character outside code page 1252 becomes '?'; elsewhere the
// bytes stand as they are.
std::string path_text(const std::filesystem::path& path);
// The path that an 8-bit text of the program names: on Windows the text
// read as code page 1252; elsewhere its bytes.
std::filesystem::path path_from_text(std::string_view text);

#if defined(_WIN32)
// UTF-16 of the system to code page 1252, '?' for what the code page lacks.
std::string text_from_wide(std::wstring_view text);
// Code page 1252 to UTF-16; every byte has its character.
std::wstring wide_from_text(std::string_view text);
// Opens a file by its UTF-16 name in the C library's `mode`. On failure null,
// with `error` the errno value: EISDIR where a directory stands in the
// file's place (Windows itself says "access denied" there).
std::FILE* open_by_wide_name(const std::filesystem::path& file, const wchar_t* mode, int& error);
#endif

}  // namespace fsf
