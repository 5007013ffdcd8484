/*
 * Writes the bytes as given and flushes, so the text shows at once.
 */
#include "console_text.h"

#include <cstdio>

namespace fsf::platform {

void write_for_user(std::string_view text, bool error) {
    std::FILE* stream = error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace fsf::platform
