// The program's 8-bit character set where it meets the platform, as the
// layers above the platform know it: the conversions themselves are the
// platform's (text_encoding.h), named here in the program's own namespace.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error_text.h"
#include "text_encoding.h"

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
inline constexpr const char* kNotARegularFile = platform::kNotARegularFile;

// A path as the program's 8-bit text, for a message that names a file; the
// 8-bit text that names a path.
using platform::path_from_text;
using platform::path_text;
// The system's wide texts (UTF-16 on Windows) in the program's 8-bit set and
// back, '?' for what the set lacks.
using platform::text_from_wide;
using platform::wide_from_text;

}  // namespace fsf
