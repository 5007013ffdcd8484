// The program's 8-bit character set where it meets the system's wide texts.
//
// A text of the program holds one byte per character. On Windows the bytes
// are those of code page 1252 (Windows-1252), the set in which the record is
// handed to the library and the three files are written; elsewhere they are
// Latin-1. The two agree on 0xA0 to 0xFF (the micro sign is 0xB5 in both);
// 0x80 to 0x9F hold the euro sign and the typographic characters on Windows
// only. The wide texts are the system's: UTF-16 on Windows (its window texts
// and file names), UTF-32 elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fsf::platform {

// Whether the system itself reads texts (a terminal, a file name, a file
// that another program reads) as UTF-8: true on POSIX systems, where the
// program's Latin-1 is converted on the way out; false on Windows, whose
// programs read the code page.
bool outside_texts_are_utf8();

// A wide text of the system in the program's 8-bit set, '?' for a character
// that the set lacks; never a look-alike ("best fit"), which could name
// another file.
std::string text_from_wide(std::wstring_view text);
// The program's 8-bit text as a wide text; every byte has its character.
std::wstring wide_from_text(std::string_view text);

// A path as the program's 8-bit text, for a message that names a file. On
// Windows a character outside code page 1252 becomes '?'; elsewhere the
// bytes stand as they are.
std::string path_text(const std::filesystem::path& path);
// The path that an 8-bit text of the program names: on Windows the text
// read as code page 1252; elsewhere its bytes.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace fsf::platform
