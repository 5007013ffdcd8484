/*
 * Turns typed text into numbers and numbers into fixed-layout text, and pads strings to a width.
 * Both picture functions take the same path: a non-finite value leaves at once as a word, a finite
 * one is cut by decimal_of into a sign, significant digits and a point position, and
 * format_decimal then rounds those digits a second time, as characters, to the decimals of the
 * picture. Working on characters keeps binary fractions out of the second rounding. The functions
 * share no state, so they may be called in any order.
 */
#include "text_operations.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

namespace fsf {

std::string right_aligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

std::string zero_filled(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), '0') + std::string(text);
}

double leading_number_value(std::string_view text) {
    std::string number;
    bool seen_point = false;
    bool seen_digit = false;
    bool nonzero_integer_digit = false;
    for (char c : text) {
        if (c == ' ') continue;
        // A "-" counts only before the first kept character: "-5" is -5, but "5-3" stops at the
        // "-" and gives 5.
        if (c == '-' && number.empty()) {
            number += c;
        } else if (c >= '0' && c <= '9') {
            number += c;
            seen_digit = true;
            // from_chars reports overflow and underflow with the same error code; a nonzero digit
            // before the point tells them apart further down.
            if (!seen_point && c != '0') nonzero_integer_digit = true;
        } else if (c == '.' && !seen_point) {
            number += c;
            seen_point = true;
        } else {
            break;
        }
    }
    // Texts such as "", "-" and "." hold no digit and end here as plain zero.
    if (!seen_digit) return 0.0;
    // from_chars always reads "." whatever the locale and gives the nearest
    // double, so '147.77' is the same value as the literal 147.77.
    const bool negative = number.front() == '-';
    const char* first = number.data() + (negative ? 1 : 0);
    const char* last = number.data() + number.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Beyond the double range the value is infinite; below it, zero.
        value = nonzero_integer_digit ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{}) {
        value = 0.0;
    }
    return negative ? -value : value;
}

// nearbyint follows the current rounding mode; under the default one 2.5 becomes 2 and 3.5 becomes
// 4.
double whole_number_rounded(double value) { return std::nearbyint(value); }

namespace {

// The value's magnitude as `significant` decimal digits, and how many of them
// come before the decimal point (possibly zero or negative).
struct Decimal {
    bool negative = false;
    std::string digits;
    int integer_digits = 0;
};

// The value must be finite, since "inf" or "nan" has no exponent for stoi to read. With 7 digits,
// 147.77 prints as "1.477700e+02" and yields digits "1477700" with integer_digits 3.
Decimal decimal_of(double value, int significant) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, value);
    Decimal d;
    std::string_view s(buffer);
    if (!s.empty() && s.front() == '-') {
        d.negative = true;
        s.remove_prefix(1);
    }
    std::size_t e = s.find('e');
    // Collecting digits alone drops the decimal separator, whichever character the locale makes
    // snprintf write.
    for (char c : s.substr(0, e)) {
        if (c >= '0' && c <= '9') d.digits += c;
    }
    d.integer_digits = std::stoi(std::string(s.substr(e + 1))) + 1;
    return d;
}

// For 147.77 and "000.0", four digits are kept of "1477700"; the next one, 7, rounds "1477" up to
// "1478", and the result is "147.8".
std::string format_decimal(const Decimal& d, std::string_view picture) {
    std::size_t point = picture.find('.');
    std::string_view int_picture = picture.substr(0, point);
    std::string_view dec_picture =
        point == std::string_view::npos ? std::string_view{} : picture.substr(point + 1);
    std::size_t min_int_digits = 0;
    for (char c : int_picture) {
        if (c == '0') ++min_int_digits;
    }
    const int decimals = static_cast<int>(dec_picture.size());

    // Pad with zeros so that the point falls after `integer_digits` digits.
    std::string digits = d.digits;
    int int_digits = d.integer_digits;
    // A value below 1 needs its leading zeros written out: 0.05 arrives as "5000000" with
    // integer_digits -1, gets two zeros in front and then counts one integer digit.
    if (int_digits <= 0) {
        digits.insert(0, static_cast<std::size_t>(-int_digits) + 1, '0');
        int_digits = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(int_digits + decimals);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');
    bool round_up = digits.size() > keep && digits[keep] >= '5';
    digits.resize(keep);
    if (round_up) {
        // The carry runs leftwards through nines. If it passes the first digit, the number grows
        // by one place: 99.96 under "00.0" goes from "999" to "1000" and prints as "100.0".
        std::size_t i = keep;
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) {
                digits.insert(0, 1, '1');
                ++int_digits;
            }
        }
    }
    std::string int_part = digits.substr(0, static_cast<std::size_t>(int_digits));
    std::string dec_part = digits.substr(static_cast<std::size_t>(int_digits));
    std::size_t first = int_part.find_first_not_of('0');
    int_part = first == std::string::npos ? std::string{} : int_part.substr(first);
    if (int_part.size() < min_int_digits) int_part.insert(0, min_int_digits - int_part.size(), '0');
    // A "#" after the point drops its digit if that digit is a trailing zero.
    while (!dec_part.empty() && dec_picture[dec_part.size() - 1] == '#' && dec_part.back() == '0') {
        dec_part.pop_back();
    }
    bool is_zero = int_part.find_first_not_of('0') == std::string::npos &&
                   dec_part.find_first_not_of('0') == std::string::npos;
    std::string out = (d.negative && !is_zero) ? "-" : "";
    out += int_part;
    if (point != std::string_view::npos) out += '.' + dec_part;
    return out;
}

std::string non_finite_text(double value) {
    // NaN is tested first because it compares false with 0 and would otherwise come out as "Inf".
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Inf" : "Inf";
}

}  // namespace

std::string picture_formatted(double value, std::string_view picture) {
    if (!std::isfinite(value)) return non_finite_text(value);
    return format_decimal(decimal_of(value, 15), picture);
}

std::string picture_formatted_single(float value, std::string_view picture) {
    if (!std::isfinite(value)) return non_finite_text(value);
    // Widening a single to double exposes digits beyond its precision; rounding to 7 removes them,
    // so 147.77 prints as "00147.77000" under "00000.00000".
    return format_decimal(decimal_of(static_cast<double>(value), 7), picture);
}

std::string integer_text(long long value) { return std::to_string(value); }

}  // namespace fsf
