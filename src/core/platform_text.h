// Conversions between the program's 8-bit character set and the platform's,
// for the layers above the platform. The conversions themselves live in the
// platform layer (text_encoding.h); this header brings them into the
// program's own namespace.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error_text.h"
#include "text_encoding.h"

namespace fsf {

// Takes in text from outside (the library's record, the three files): a zero
// byte, which would cut a fixed-width text short, becomes a space.
inline void blanks_for_zero_bytes(std::string& text) {
    for (char& ch : text) {
        if (ch == '\0') ch = ' ';
    }
}

// The reason given when something other than a regular file (a pipe, a
// device) is found where the program writes or loads a file.
inline constexpr const char* kNotARegularFile = platform::kNotARegularFile;

// A path as the program's 8-bit text, for messages that name a file; and the
// path that an 8-bit text names.
using platform::path_from_text;
using platform::path_text;
// Converts the system's wide strings (UTF-16 on Windows) to the program's
// 8-bit set and back, using '?' for characters the set lacks.
using platform::text_from_wide;
using platform::wide_from_text;

}  // namespace fsf
