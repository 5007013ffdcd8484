#include "last_input_file.h"

#include <charconv>
#include <system_error>

#include "calculation_case.h"
#include "platform_text.h"
#include "replace_file.h"
#include "user_directories.h"

namespace fsf {

namespace fs = std::filesystem;

namespace {

// The failure reported for every unsuccessful write of a Last_input.txt.
Failure not_written(const fs::path& file, std::string_view reason) {
    return Failure{"The file " + path_text(file) + " could not be written: " + std::string(reason)};
}

}  // namespace

fs::path last_input_path(const fs::path& program_dir) {
    const platform::FilePlaces places = platform::file_places(program_dir);
    // Without a user data directory, the file stays beside the program, and a
    // failure to write it names that path.
    if (places.user_data) return *places.user_data / kLastInputFileName;
    return program_dir / kLastInputFileName;
}

fs::path recalled_input_path(const fs::path& program_dir) {
    const fs::path file = last_input_path(program_dir);
    const fs::path beside = program_dir / kLastInputFileName;
    std::error_code ec;
    if (file == beside || fs::exists(file, ec)) return file;
    // If neither exists, name the user's file in the message, because that
    // is where the next run will save its input.
    return fs::exists(beside, ec) ? beside : file;
}

Outcome<> write_program_last_input(const fs::path& program_dir, std::string_view contents) {
    const fs::path file = last_input_path(program_dir);
    if (file.parent_path() != program_dir) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            return not_written(file, platform::errno_text(ec.default_error_condition().value()));
        }
    }
    return write_last_input(file, contents);
}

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

Outcome<> write_last_input(const fs::path& file, std::string_view contents) {
    if (auto replaced = platform::replace_file(file, contents); !replaced) {
        return not_written(file, reason_of(replaced));
    }
    return {};
}

Outcome<> write_scratch_last_input(const fs::path& dir, std::string_view contents) {
    const fs::path file = dir / kLastInputFileName;
    if (auto written = platform::write_scratch_file(file, contents); !written) {
        return not_written(file, reason_of(written));
    }
    return {};
}

}  // namespace fsf
