// The text of every value control of the two result forms, in the order in
// which the forms fill them after being shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calculation_run.h"

namespace fsf {

// The value controls of Output_P and Output_L, spelled as the forms name
// them. The forms map each one to their control of that name in a single
// place, and the result row's columns refer to them, so a misspelt name fails
// the build.
// clang-format off
#define FSF_RESULT_CONTROLS(X)                                                              \
    X(Version_TXT) X(Error_TXT) X(Cmode_TXT) X(ERR_Long_TXT) X(FS_TXT) X(TX_N_TXT)          \
    X(PERMFS_TXT) X(RX_N_TXT) X(PROTM_TXT) X(D_TXT) X(PRT_TXT) X(INFO_TXT1) X(INFO_TXT2)    \
    X(INFO_TXT3) X(INFO_TXT4) X(INFO_TXT5) X(INFO_TXT6) X(INFO_TXT7) X(INFO_TXT8)           \
    X(LANDFR_TXT) X(LANDTO_TXT) X(DISTBOR_TXT) X(BORCOO_TXT) X(BORDIS_TXT) X(BORDIR_TXT)    \
    X(H_TX_TDB) X(HEFF_TXT) X(DH_TXT) X(CDH_TXT)
// clang-format on

enum class ResultControl {
#define FSF_RESULT_CONTROL_ENUM(n) n,
    FSF_RESULT_CONTROLS(FSF_RESULT_CONTROL_ENUM)
#undef FSF_RESULT_CONTROL_ENUM
};

// The control's name as the forms spell it.
constexpr std::string_view result_control_name(ResultControl control) {
    switch (control) {
#define FSF_RESULT_CONTROL_NAME(n) \
    case ResultControl::n:         \
        return #n;
        FSF_RESULT_CONTROLS(FSF_RESULT_CONTROL_NAME)
#undef FSF_RESULT_CONTROL_NAME
    }
    return {};
}

// The information lines, numbered 1 to 8.
constexpr ResultControl info_line_control(std::size_t n) {
    return static_cast<ResultControl>(static_cast<std::size_t>(ResultControl::INFO_TXT1) + n - 1);
}

struct ResultText {
    ResultControl control;
    std::string text;
    bool operator==(const ResultText&) const = default;
};
// In filling order.
using ResultTexts = std::vector<ResultText>;

// The text that `texts` assigns to `control`; null if the form has no such
// value.
const std::string* text_of(const ResultTexts& texts, ResultControl control);

// ERR_LONG is the program-wide error text. It is passed by reference because
// Error_Message sets it when the error value has a text and otherwise leaves
// it unchanged.
ResultTexts output_p_texts(const CalculationResults& results, std::string& ERR_LONG);
ResultTexts output_l_texts(const CalculationResults& results, std::string& ERR_LONG);

// The codes 1 to 27 whose flag at positions 432 to 458 is "T", in order.
std::vector<std::int32_t> information_codes(const std::string& INTSTR);

// The information lines: one for each "T" flag at positions 432 to 458, in
// code order, at most `lines` of them; any remaining lines are empty.
std::vector<std::string> information_lines(const std::string& INTSTR, std::size_t lines);

// The sentence about the distance to the line, chosen by the sign of B_DIST.
std::string distance_to_line_sentence(std::int32_t B_DIST);

// The 8-character longitude part, a separator and the 7-character latitude
// part of the output-area field at the 1-based `position`.
std::string coordinate_text(const std::string& INTSTR, std::size_t position,
                            const std::string& separator);

}  // namespace fsf
