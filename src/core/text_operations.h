// Text operations shared by the box checks and the result forms. All of them
// work on 8-bit texts and use "." as the decimal point, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace fsf {

// A text of n <= w characters preceded by w - n blanks; longer texts unchanged.
std::string right_aligned(std::string_view text, std::size_t width);
// A text of n <= w characters preceded by w - n zeros; longer texts unchanged.
std::string zero_filled(std::string_view text, std::size_t width);

// The value of the decimal number the text begins with: an optional "-",
// digits, optionally "." and further digits. Blanks anywhere are skipped;
// reading stops at the first other character that does not fit. '12a' is 12,
// 'a5' is 0. The nearest double to the digits read; beyond the double range
// the value is infinite.
double leading_number_value(std::string_view text);

// To the nearest whole number, halves to the even neighbour.
double whole_number_rounded(double value);

// Formats a number by a picture of "0" (a digit, "0" where the number has
// none), "#" (a digit, nothing where the number has none) and "." (the
// decimal point). Rounds half away from zero at the picture's last decimal,
// keeps every integer digit, puts "-" before a negative value. A negative
// value that rounds to zero is shown without its "-": "-0.0" would only
// suggest a sign that the value does not have.
//
// A double enters by its decimal form rounded to 15 significant digits, a
// single by its decimal form rounded to 7, as the values were shown and read.
std::string picture_formatted(double value, std::string_view picture);
std::string picture_formatted_single(float value, std::string_view picture);

// "-" before a negative value, the decimal digits, nothing else.
std::string integer_text(long long value);

}  // namespace fsf
