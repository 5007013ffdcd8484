// Conversions between the program's 8-bit character set and the system's
// wide strings.
//
// The program's strings hold one byte per character. On Windows the bytes
// are code page 1252 (Windows-1252), the set in which the record is passed to
// the library and the three files are written; elsewhere they are Latin-1.
// The two agree on 0xA0 to 0xFF (the micro sign is 0xB5 in both); only on
// Windows do 0x80 to 0x9F hold the euro sign and typographic characters. The
// wide strings are the system's: UTF-16 on Windows (window texts and file
// names), UTF-32 elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fsf::platform {

// Whether the system reads text (a terminal, a file name, a file that another
// program reads) as UTF-8. True on POSIX systems, where the program's Latin-1
// is converted on the way out; false on Windows, whose programs read the code
// page.
bool outside_texts_are_utf8();

// Converts a system wide string to the program's 8-bit set, using '?' for
// characters the set lacks. Look-alike ("best fit") substitutes are never
// used, because they could name a different file.
std::string text_from_wide(std::wstring_view text);
// Converts the program's 8-bit string to a wide string; every byte maps to a
// character.
std::wstring wide_from_text(std::string_view text);

// A path as the program's 8-bit text, for messages that name a file. On
// Windows a character outside code page 1252 becomes '?'; elsewhere the bytes
// are kept as they are.
std::string path_text(const std::filesystem::path& path);
// The path that a program 8-bit string names: on Windows the string is read
// as code page 1252; elsewhere its bytes are used directly.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace fsf::platform
