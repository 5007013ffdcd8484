/*
 * Converts the record's space-padded texts to numbers and positions, and a position back to text.
 * The number readers trim their input first, while the coordinate readers demand an exact width
 * and pass their digit groups to one shared angle check. Faulty text yields an empty optional
 * instead of a partial value, so callers must test the result before using it. No state is kept
 * between calls.
 */
#include "record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace stand_in {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text counts as a failure, so a blank number or a lone "-" is rejected by the callers.
bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Checks nothing itself: the caller must have passed the text through all_digits and kept it to
// nine digits, since 999999999 still fits a 32-bit int.
int digits_value(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// Degrees, minutes and seconds, each digits only. Minutes and seconds may be
// up to 60, because the entry boxes accept 60.
std::optional<double> angle(std::string_view degrees, std::string_view minutes,
                            std::string_view seconds, double limit) {
    if (!all_digits(degrees) || !all_digits(minutes) || !all_digits(seconds)) return std::nullopt;
    const int d = digits_value(degrees), m = digits_value(minutes), s = digits_value(seconds);
    if (m > 60 || s > 60) return std::nullopt;
    const double value = d + m / 60.0 + s / 3600.0;
    // The limit applies to the sum: 179 degrees 60 minutes 0 seconds gives exactly 180 and passes,
    // but 180 degrees 0 minutes 1 second fails.
    if (value > limit) return std::nullopt;
    return value;
}

}  // namespace

// Strips spaces only, not tabs, and returns a view into the caller's characters, which must
// outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

std::optional<double> decimal_number(std::string_view text) {
    text = trimmed(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    int digits = 0, points = 0;
    for (char c : body) {
        if (is_digit(c)) {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    // Rejects "", "-" and "."; a digit also guarantees that text is not empty for front() below.
    if (digits == 0 || points > 1) return std::nullopt;
    // Handle the sign here because from_chars rejects a "+"; it also ignores
    // the locale's decimal point, which is what we want.
    const bool negative = text.front() == '-';
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return std::nullopt;
    // "-0" becomes negative zero, which passes a range check starting at 0, so callers that forbid
    // a minus must search the text for it.
    return negative ? -value : value;
}

std::optional<long> whole_number(std::string_view text) {
    text = trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Nine digits at most keeps digits_value from overflowing. A "+" fails here, unlike in
    // decimal_number.
    if (!all_digits(text) || text.size() > 9) return std::nullopt;
    const long value = digits_value(text);
    return negative ? -value : value;
}

std::optional<double> longitude_part(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    const char hemisphere = text[3];
    if (hemisphere != 'E' && hemisphere != 'W') return std::nullopt;
    const auto value = angle(text.substr(0, 3), text.substr(4, 2), text.substr(6, 2), 180.0);
    if (!value) return std::nullopt;
    return hemisphere == 'W' ? -*value : *value;
}

std::optional<double> latitude_part(std::string_view text) {
    if (text.size() != 7) return std::nullopt;
    const char hemisphere = text[2];
    if (hemisphere != 'N' && hemisphere != 'S') return std::nullopt;
    const auto value = angle(text.substr(0, 2), text.substr(3, 2), text.substr(5, 2), 90.0);
    if (!value) return std::nullopt;
    return hemisphere == 'S' ? -*value : *value;
}

std::optional<Position> coordinates(std::string_view text) {
    if (text.size() != 15) return std::nullopt;
    const auto longitude = longitude_part(text.substr(0, 8));
    const auto latitude = latitude_part(text.substr(8, 7));
    if (!longitude || !latitude) return std::nullopt;
    return Position{*longitude, *latitude};
}

std::string coordinates_text(Position position) {
    const auto parts = [](double value) {
        // Rounding the whole angle before splitting it carries correctly: 10.99999 degrees is
        // 39599.964 seconds, rounds to 39600 and gives 11 00 00, never 60 seconds.
        const long long seconds = std::llround(std::fabs(value) * 3600.0);
        return std::array<int, 3>{static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60),
                                  static_cast<int>(seconds % 60)};
    };
    const auto lon = parts(position.longitude);
    const auto lat = parts(position.latitude);
    char text[32];
    std::snprintf(text, sizeof text, "%03d%c%02d%02d%02d%c%02d%02d", lon[0] % 1000,
                  position.longitude < 0 ? 'W' : 'E', lon[1], lon[2], lat[0] % 100,
                  position.latitude < 0 ? 'S' : 'N', lat[1], lat[2]);
    return std::string(text, 15);
}

}  // namespace stand_in
