#include "box_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "text_operations.h"

namespace fsf {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

bool is_allowed(char c, std::string_view allowed) {
    return allowed.find(c) != std::string_view::npos;
}

// Every character, first to last; each one outside the set is reported.
void character_test(std::string_view text, std::string_view allowed, Messages& messages) {
    for (char c : text) {
        if (!is_allowed(c, allowed)) messages.show(kOnlyNumbers);
    }
}

void set_scalar(CalculationCase& c, Scalar scalar, std::int32_t value) {
    switch (scalar) {
        case Scalar::D_YN:
            c.D_YN = value;
            break;
        case Scalar::B_DIST:
            c.B_DIST = value;
            break;
    }
}

std::string part_replaced(const std::string& whole, std::size_t first, std::string_view part) {
    return whole.substr(0, first) + std::string(part) + whole.substr(first + part.size());
}

// The copy of the whole field is taken at the start: a run that has cut its
// box writes nothing afterwards, so no run writes from a stale copy.
void run(const CoordinateDigitsRule& rule, Field field, Box& box, CalculationCase& c,
         Messages& messages) {
    const std::string copy = c.get(field);
    if (rule.reset_first)
        c.set(field, part_replaced(copy, rule.first, std::string(rule.width, ' ')));
    const std::string t = box.text();
    const std::size_t n = t.size();
    if (n > rule.width) {
        // The cut text is a change of the box: its own run writes the field.
        box.set_text(std::string_view(t).substr(0, rule.width));
        messages.show(rule.range_message);
    }
    if (n == 0) return;
    character_test(t, "0123456789", messages);
    const double value = whole_number_rounded(leading_number_value(t));
    if (value < 0 || value > rule.highest) messages.show(rule.range_message);
    if (n <= rule.width) c.set(field, part_replaced(copy, rule.first, zero_filled(t, rule.width)));
}

void run(const LetterRule& rule, const BoxTarget& target, Box& box, CalculationCase& c,
         Messages& messages) {
    if (rule.upper_cased_back) {
        const std::string upper = upper_cased(box.text());
        if (upper != box.text()) box.set_text(upper);
    }
    const std::string t = box.text();
    if (t.size() > 1) messages.show(rule.length_message);
    if (t.size() != 1) return;
    const std::size_t i = rule.accepted.find(t[0]);
    if (i == std::string_view::npos) {
        messages.show(rule.set_message);
        return;
    }
    if (target.scalar) {
        set_scalar(c, *target.scalar, static_cast<std::int32_t>(i));
    } else if (target.field) {
        // Read at the moment of writing: only the box's own position changes.
        std::string whole = c.get(*target.field);
        if (rule.position < whole.size()) whole[rule.position] = rule.stored[i];
        c.set(*target.field, whole);
    }
}

void run(const RightAlignedRule& rule, Field field, Box& box, CalculationCase& c,
         Messages& messages) {
    const std::size_t width = definition(field).width;
    c.set(field, "");
    const std::string t = box.text();
    const std::size_t n = t.size();
    if (n > rule.limit) messages.show(rule.length_message);
    if (n == 0) return;
    // The last character stands for the whole text, once for each character.
    if (!is_allowed(t.back(), rule.allowed_last)) {
        for (std::size_t i = 0; i < n; ++i) messages.show(kOnlyNumbers);
    }
    if (rule.range) {
        const double value = whole_number_rounded(leading_number_value(t));
        if (value < rule.range->lowest || value > rule.range->highest) {
            messages.show(rule.range->message);
        }
    }
    if (n <= rule.limit) c.set(field, right_aligned(t, width));
}

void run(const TypeCodeRule& rule, Field field, Box& box, CalculationCase& c, Messages& messages) {
    const std::size_t width = definition(field).width;
    c.set(field, "");
    const std::string t = box.text();
    if (t.size() > width) messages.show(rule.length_message);
    if (t.empty()) c.set(field, rule.empty_text);
    if (t.size() == width) c.set(field, t);
}

// The pieces of a field-strength result around its point: a blank, two
// digits, the point and the decimal when the result is short; otherwise its
// first three characters, the point and its last character.
std::string rebuilt_around_point(const std::string& r) {
    if (r.empty()) return r;
    if (r.size() == 4) return " " + r.substr(0, 2) + "." + r.back();
    return r.substr(0, 3) + "." + r.back();
}

void run(const FormattedRule& rule, Field field, Box& box, CalculationCase& c, Messages& messages) {
    const std::string t = box.text();
    const std::size_t n = t.size();
    if (n > rule.limit) messages.show(rule.length_message);
    character_test(t, rule.allowed, messages);
    if (n == 0) {
        c.set(field, rule.empty_text);
        return;
    }
    const float value = single_value(t);
    if (rule.range && (value < rule.range->lowest || value > rule.range->highest)) {
        messages.show(rule.range->message);
    }
    std::string r = picture_formatted_single(value, rule.picture);
    if (rule.zero_in_front_of != 0 && r.size() == rule.zero_in_front_of) r.insert(0, 1, '0');
    if (rule.rebuilt_around_point) r = rebuilt_around_point(r);
    std::string written = fixed_width(r, definition(field).width);
    // A result cut by the width still gets its point at the fixed position.
    if (rule.point_at != 0 && rule.point_at <= written.size()) written[rule.point_at - 1] = '.';
    c.set(field, written);
}

void run(const DesignationRule& rule, Field field, Box& box, CalculationCase& c,
         Messages& messages) {
    const std::size_t width = definition(field).width;
    const std::string t = box.text();
    const std::size_t n = t.size();
    if (n > width) messages.show(rule.length_message);
    if (n == 0) {
        c.set(field, rule.empty_text);
    } else if (n >= rule.shortest && n <= width) {
        // The whole field, so that a shortened designation leaves nothing of
        // the longer one behind: the record sends what the box shows.
        c.set(field, t);
    }
}

void run(const CountryCodeRule& rule, Field field, Box& box, CalculationCase& c,
         Messages& messages) {
    const std::string t = box.text();
    if (t.size() > rule.limit) {
        messages.show(rule.length_message);
        return;
    }
    c.set(field, t);
}

void run(const BorderDistanceRule& rule, Scalar scalar, Box& box, CalculationCase& c,
         Messages& messages) {
    const std::string t = box.text();
    if (t.size() > rule.limit) messages.show(rule.length_message);
    character_test(t, rule.allowed, messages);
    if (t.empty()) {
        set_scalar(c, scalar, 0);
        return;
    }
    set_scalar(c, scalar, rounded_int32(leading_number_value(t)));
}

}  // namespace

float single_value(std::string_view text) {
    constexpr double largest = std::numeric_limits<float>::max();
    const double value = leading_number_value(text);
    // Converting a double beyond the single range is undefined; such a value
    // is held as the largest single of its sign instead.
    if (value > largest) return std::numeric_limits<float>::max();
    if (value < -largest) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

std::int32_t rounded_int32(double value) {
    const double rounded = whole_number_rounded(value);
    // The limit on the box's length is a warning only, so any value can
    // arrive; one beyond the scalar's range is held at the nearest end.
    if (std::isnan(rounded)) return 0;
    if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

void run_box_rule(const BoxRule& rule, const BoxTarget& target, Box& box, CalculationCase& c,
                  Messages& messages) {
    // The table gives every field rule a field and every scalar rule a
    // scalar; a row that lacks its target runs nothing.
    std::visit(Overloaded{
                   [&](const LetterRule& r) { run(r, target, box, c, messages); },
                   [&](const BorderDistanceRule& r) {
                       if (target.scalar) run(r, *target.scalar, box, c, messages);
                   },
                   [&](const auto& r) {
                       if (target.field) run(r, *target.field, box, c, messages);
                   },
               },
               rule);
}

}  // namespace fsf
