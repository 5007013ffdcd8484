/*
 * Finds a country's border file from the path and code in the record and turns its text into a
 * list of points. The path is resolved one directory at a time, ignoring ASCII case, and the file
 * name is then looked up in the same way. The file's bytes go to a parser that needs no file
 * system and can be called by itself. Failures come back as a fault with no points, which tells a
 * file that cannot be reached from one whose content is wrong.
 */
#include "border_line.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace stand_in {

namespace fs = std::filesystem;

namespace {

// The record's texts are 8-bit: Windows-1252 on Windows, where file names are
// UTF-16, so names are converted in both directions there; elsewhere the
// bytes are the name.
#if defined(_WIN32)
fs::path path_from_text(std::string_view text) {
    // Code page 1252 has one byte per character, so one wide character per byte is enough room.
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return fs::path(wide);
}

// The name in code page 1252; a name with a character outside that code page
// cannot match any text in the record.
std::optional<std::string> name_text(const fs::path& name) {
    const std::wstring& wide = name.native();
    // The conversion returns 0 for empty input, which the test below would take for a failure.
    if (wide.empty()) return std::string();
    std::string text(wide.size() * 2, '\0');
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS, a character missing from the code page could become a similar
    // one and match the wrong name.
    const int n =
        WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            text.data(), static_cast<int>(text.size()), nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}
#else
fs::path path_from_text(std::string_view text) { return fs::path(std::string(text)); }
std::optional<std::string> name_text(const fs::path& name) { return name.string(); }
#endif

// Folds only ASCII letters, whatever the locale; accented letters must match byte for byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The entry of `directory` called `name`: the exact name if it exists,
// otherwise the first entry whose name differs only in case.
std::optional<fs::path> entry_ignoring_case(const fs::path& directory, std::string_view name) {
    std::error_code error;
    const fs::path exact = directory / path_from_text(name);
    if (fs::exists(exact, error)) return exact;
    // Directory order is unspecified, so if several names differ only in case, any one of them may
    // be the first found.
    fs::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        const auto entry_name = name_text(it->path().filename());
        if (entry_name && same_ignoring_case(*entry_name, name)) return it->path();
    }
    return std::nullopt;
}

// Allows no separator or dot, so "BORDER." plus the code stays a single file name.
bool is_code_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string_view without_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Splits a line into words at spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
    // The words are views into the line and must not outlive its characters. None is ever empty,
    // and a blank line gives no words.
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) result.push_back(line.substr(i, j - i));
        i = j;
    }
    return result;
}

}  // namespace

// Resolves the path to an existing directory, or gives nothing. Outside Windows, "C:\data\border"
// followed by blanks is looked up as "/data/border".
std::optional<fs::path> border_directory(std::string_view border_path) {
    std::string text(without_trailing_blanks(border_path));
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    fs::path root;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
#if defined(_WIN32)
        // The root of that drive, even when no "\" follows the colon.
        root = fs::path(text.substr(0, 2) + "/");
#endif
        // Elsewhere a drive letter just means the root of the file system.
        text.erase(0, 2);
        // "C:data" becomes "/data" and "C:" becomes "/", so a path with a drive letter never
        // depends on the current directory.
        if (text.empty() || text.front() != '/') text.insert(text.begin(), '/');
    }
    if (text.empty()) return std::nullopt;
    // The file system would end a name at a zero byte and so find a
    // different file.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    // On Windows, a path starting with "/" begins at the current drive's root.
    if (root.empty()) root = text.front() == '/' ? fs::path("/") : fs::current_path(error);
    fs::path current = root;
    // Only a failed current_path can have set the error here.
    if (error) return std::nullopt;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Skips the empty parts that come from a leading, doubled or trailing slash.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Drops the last name without asking the file system, so after a symbolic link this
            // returns to the directory holding the link. At the root it stays there.
            current = current.parent_path();
            continue;
        }
        // Each level is looked up separately, because any directory in the path may differ in
        // case.
        const auto next = entry_ignoring_case(current, part);
        if (!next) return std::nullopt;
        current = *next;
    }
    if (!fs::is_directory(current, error)) return std::nullopt;
    return current;
}

BorderLine read_border_line(std::string_view border_path, std::string_view country_code) {
    const BorderLine not_available{LineFault::not_available, {}};
    // The code may be padded: "G  " leads to the file name "BORDER.G".
    const std::string_view code = without_trailing_blanks(country_code);
    if (code.empty()) return not_available;
    for (char c : code) {
        if (!is_code_character(c)) return not_available;
    }
    const auto directory = border_directory(border_path);
    if (!directory) return not_available;
    const auto file = entry_ignoring_case(*directory, "BORDER." + std::string(code));
    if (!file) return not_available;
    std::error_code error;
    if (!fs::is_regular_file(*file, error)) return not_available;
    const std::uintmax_t size = fs::file_size(*file, error);
    if (error) return not_available;
    // Tested before reading, so that an oversized file is never loaded into memory.
    if (size > kMaximumFileBytes) return {LineFault::wrong_data, {}};
    std::ifstream in(*file, std::ios::binary);
    if (!in) return not_available;
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return not_available;
    return parse_border_line(content);
}

// Expects a line "POINTS n", then exactly n lines of longitude and latitude. Blank lines and lines
// starting with "#" may stand anywhere and are not counted.
BorderLine parse_border_line(std::string_view content) {
    BorderLine line;
    // Stays empty until the POINTS line is read, so it also tells which kind of line comes next.
    std::optional<std::size_t> expected;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view text = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        const auto parts = words(text);
        if (parts.empty() || parts.front().front() == '#') continue;
        if (!expected) {
            const auto count =
                parts.size() == 2 && parts[0] == "POINTS" ? whole_number(parts[1]) : std::nullopt;
            if (!count || *count < 2 || *count > static_cast<long>(kMaximumPoints)) {
                return {LineFault::wrong_data, {}};
            }
            expected = static_cast<std::size_t>(*count);
            // The count has passed its range check by now, which bounds this allocation.
            line.points.reserve(*expected);
            continue;
        }
        // Comes before the coordinates are parsed, so a surplus line is wrong data even if its
        // coordinates are malformed too.
        if (line.points.size() == *expected) return {LineFault::wrong_data, {}};
        const auto longitude = parts.size() == 2 ? longitude_part(parts[0]) : std::nullopt;
        const auto latitude = parts.size() == 2 ? latitude_part(parts[1]) : std::nullopt;
        if (!longitude || !latitude) return {LineFault::wrong_coordinates, {}};
        line.points.push_back({*longitude, *latitude});
    }
    // Catches content with no POINTS line and content that ends early, such as "POINTS 3" with two
    // points.
    if (!expected || line.points.size() != *expected) return {LineFault::wrong_data, {}};
    return line;
}

}  // namespace stand_in
