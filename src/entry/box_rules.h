// The rules by which a typed text becomes a field or a scalar. Each family of
// boxes has one rule; a box is one row of data for its family's rule (see the
// table in box_checks.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "box.h"
#include "box_checks.h"
#include "calculation_case.h"

namespace fsf {

// Shown once for every examined character outside a box's allowed set.
inline constexpr std::string_view kOnlyNumbers = "Only numbers are permissible!";

// Both ends are allowed values.
struct ValueRange {
    double lowest;
    double highest;
    std::string_view message;
};

// A digit box owning `width` characters of a coordinates field from offset
// `first`; it takes at most `width` characters and its range starts at 0.
// The range message also serves as its length message.
struct CoordinateDigitsRule {
    std::size_t first;
    std::size_t width;
    double highest;
    bool reset_first;
    std::string_view range_message;
};

// A box of one character out of a small set. `stored[i]` is what the field
// receives for `accepted[i]`; a scalar receives the index i itself.
struct LetterRule {
    std::string_view accepted;
    std::string_view stored;
    bool upper_cased_back;
    std::size_t position;  // of the character in the field
    std::string_view length_message;
    std::string_view set_message;
};

// A text stored right-aligned as typed (reset first). Only the last
// character is examined, once for every character of the text.
struct RightAlignedRule {
    std::size_t limit;
    std::string_view allowed_last;
    std::optional<ValueRange> range;  // on the whole-number rounded value
    std::string_view length_message;
};

// Exactly the field's width of characters, anything else blank (reset first).
struct TypeCodeRule {
    std::string_view empty_text;
    std::string_view length_message;
};

// The leading-number value, held as a single-precision number, formatted by
// a picture and laid out in the field.
struct FormattedRule {
    std::size_t limit;
    std::string_view length_message;
    std::string_view allowed;
    std::string_view empty_text;
    std::optional<ValueRange> range;
    std::string_view picture;
    // A result of exactly this length gets "0" in front; 0: never.
    std::size_t zero_in_front_of = 0;
    // 1-based position at which "." is written last; 0: none.
    std::size_t point_at = 0;
    // The field is rebuilt from the result's own pieces around its point.
    bool rebuilt_around_point = false;
};

// A text of `shortest` to field-width characters becomes the whole field,
// filled with blanks; a shorter or longer one leaves the field as it was.
struct DesignationRule {
    std::size_t shortest;
    std::string_view empty_text;
    std::string_view length_message;
};

// Up to `limit` characters, left-aligned; a longer text leaves the field.
struct CountryCodeRule {
    std::size_t limit;
    std::string_view length_message;
};

// The whole-number rounded value into the scalar `B_DIST`.
struct BorderDistanceRule {
    std::size_t limit;
    std::string_view allowed;
    std::string_view length_message;
};

using BoxRule = std::variant<CoordinateDigitsRule, LetterRule, RightAlignedRule, TypeCodeRule,
                             FormattedRule, DesignationRule, CountryCodeRule, BorderDistanceRule>;

// What one box fills: a field or a scalar.
struct BoxTarget {
    std::optional<Field> field;
    std::optional<Scalar> scalar;
};

// One run of a box's check.
void run_box_rule(const BoxRule& rule, const BoxTarget& target, Box& box, CalculationCase& c,
                  Messages& messages);

// The leading-number value as the boxes hold it: single precision. A value
// beyond the single range is taken as the largest single of its sign.
float single_value(std::string_view text);

// The whole-number rounded value, held within the 32-bit signed range.
std::int32_t rounded_int32(double value);

}  // namespace fsf
