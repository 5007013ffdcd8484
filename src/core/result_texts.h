// The text of every value control of the two result forms, in the order in
// which the forms are filled after they are shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calculation_run.h"

namespace fsf {

// (control name, text) pairs in filling order.
using ControlTexts = std::vector<std::pair<std::string, std::string>>;

// ERR_LONG is the program-wide error text: Error_Message writes it when the
// error value has a text and leaves it as it was otherwise.
ControlTexts output_p_texts(const CalculationResults& results, std::string& ERR_LONG);
ControlTexts output_l_texts(const CalculationResults& results, std::string& ERR_LONG);

// The codes 1 to 27 whose flag at positions 432 to 458 is "T", in order.
std::vector<std::int32_t> information_codes(const std::string& INTSTR);

// The information lines: one per flag "T" at positions 432 to 458, in code
// order, at most `lines` of them; the rest stay empty.
std::vector<std::string> information_lines(const std::string& INTSTR, std::size_t lines);

// The sentence on the distance to the line, by the sign of B_DIST.
std::string distance_to_line_sentence(std::int32_t B_DIST);

// The 8-character longitude part, a separator, the 7-character latitude part
// of the output-area field at the 1-based `position`.
std::string coordinate_text(const std::string& INTSTR, std::size_t position,
                            const std::string& separator);

}  // namespace fsf
