// String operations shared by the box checks and the result forms. All of
// them work on 8-bit strings and use "." as the decimal point, whatever the
// locale.
#pragma once

#include <string>
#include <string_view>

namespace fsf {

// Pads a string of n <= w characters with w - n leading spaces; longer
// strings are returned unchanged.
std::string right_aligned(std::string_view text, std::size_t width);
// Pads a string of n <= w characters with w - n leading zeros; longer strings
// are returned unchanged.
std::string zero_filled(std::string_view text, std::size_t width);

// The value of the decimal number at the start of the string: an optional
// "-", digits, optionally "." and more digits. Spaces anywhere are skipped,
// and reading stops at the first other character that does not fit, so '12a'
// is 12 and 'a5' is 0. Returns the nearest double to the digits read, or
// infinity beyond the double range.
double leading_number_value(std::string_view text);

// Rounds to the nearest whole number, with halves going to the even neighbour.
double whole_number_rounded(double value);

// Formats a number by a picture made of "0" (a digit, or "0" where the number
// has none), "#" (a digit, or nothing where the number has none) and "." (the
// decimal point). Rounds half away from zero at the picture's last decimal,
// keeps every integer digit, and puts "-" before a negative value. A negative
// value that rounds to zero is shown without its "-", since "-0.0" would
// suggest a sign the value does not have.
//
// A double is first rounded to 15 significant decimal digits and a single to
// 7, matching how such values were displayed and read back.
std::string picture_formatted(double value, std::string_view picture);
std::string picture_formatted_single(float value, std::string_view picture);

// Formats an integer as its decimal digits, with "-" before a negative value
// and nothing else.
std::string integer_text(long long value);

}  // namespace fsf
