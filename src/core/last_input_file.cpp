#include "last_input_file.h"

#include <charconv>
#include <system_error>

#include "calculation_case.h"
#include "platform_text.h"
#include "replace_file.h"

namespace fsf {

namespace fs = std::filesystem;

fs::path last_input_path(const fs::path& program_dir) { return program_dir / kLastInputFileName; }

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

std::optional<std::string> write_last_input(const fs::path& file, std::string_view contents) {
    if (auto reason = platform::replace_file(file, contents)) {
        return "The file " + path_text(file) + " could not be written: " + *reason;
    }
    return std::nullopt;
}

}  // namespace fsf
