#include "last_input_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "calculation_case.h"
#include "platform_text.h"

namespace fsf {

std::string decimal_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) return "0";
    return std::string(buffer, end);
}

std::string last_input_contents(const CalculationCase& c, std::string_view intstr) {
    std::string out = std::to_string(c.CMODE) + ',' + std::to_string(c.D_YN) + ',' +
                      std::to_string(c.B_DIST) + ',' + decimal_text(c.PAR4) + "\r\n\"";
    for (char ch : intstr.substr(0, kStoredLength)) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += "\"\r\n";
    return out;
}

std::optional<std::string> write_last_input(const std::filesystem::path& file,
                                            std::string_view contents) {
    auto failure = [&](int error) {
        return "The file " + path_text(file) + " could not be written: " + std::strerror(error);
    };
    // The bytes go out as they are: the program's 8-bit texts, Windows-1252
    // on Windows (platform_text.h). Windows opens the file by its UTF-16 name.
#if defined(_WIN32)
    int open_error = 0;
    std::FILE* f = open_by_wide_name(file, L"wb", open_error);
    if (!f) return failure(open_error);
#else
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return failure(errno);
#endif
    bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    int write_error = errno;
    bool closed = std::fclose(f) == 0;
    if (!written) return failure(write_error);
    if (!closed) return failure(errno);
    return std::nullopt;
}

}  // namespace fsf
