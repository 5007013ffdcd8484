// Every named control of every form, once. The box rules, the recall, the
// forms' tables, the walk and both front ends all name controls by this
// list, so a control misspelt anywhere fails the build. The list lives with
// the box rules because they are the lowest layer that names controls.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "result_texts.h"

namespace fsf {

// Spelt as the toolkits' object names and the files spell them. A name that
// several forms use (LONG_D on In_2 and In_4, PB_EXIT on In_1 and the result
// forms) stands once.
// clang-format off
#define FSF_FORM_CONTROLS(X)                                                                 \
    /* In_1 */                                                                               \
    X(Option1) X(Option2) X(Option3) X(Option4) X(Option5) X(Option6) X(Option7) X(Option8)  \
    X(Option9) X(Option10) X(Option11) X(Option12) X(Option13) X(Option14) X(Option15)       \
    X(Option16) X(Option17) X(Option18) X(PB_EXIT) X(Last_Inp) X(PB_CONTINUE)                \
    /* In_2 and In_4: the station's coordinates */                                           \
    X(LONG_D) X(E_W) X(LONG_M) X(LONG_S) X(LAT_D) X(LAT_M) X(LAT_S)                          \
    /* In_2 */                                                                               \
    X(H_TX) X(TX_HANT) X(TX_ATH) X(TX_AZ) X(TX_ATV) X(TX_EL) X(TX_P) X(TX_EI) X(TX_F)        \
    X(TX_FE) X(TX_C) X(DSEA_I) X(S_TEMP) X(TX_SA) X(PB_Exit) X(PB_Continue)                  \
    /* In_3 */                                                                               \
    X(B_DIST) X(C_FR) X(C_TO) X(I_PFS) X(I_MCR) X(Cancel) X(Do_It)                           \
    /* In_4 */                                                                               \
    X(D_YN) X(H_RX) X(RX_HANT) X(RX_ATH) X(RX_AZ) X(RX_ATV) X(RX_EL) X(RX_F) X(RX_FE)        \
    X(RX_GA) X(RX_EI) X(DOA_TX) X(DOA_RX) X(RX_SA) X(DP_L) X(I_CFD) X(DoIt)                  \
    /* Output_P and Output_L: the result texts name these, so core owns the list */          \
    FSF_RESULT_CONTROLS(X)
// clang-format on

// None: a fixed caption, which no code names.
enum class ControlId {
    None,
#define FSF_CONTROL_ENUM(n) n,
    FSF_FORM_CONTROLS(FSF_CONTROL_ENUM)
#undef FSF_CONTROL_ENUM
};

inline constexpr std::string_view kControlNames[] = {"",
#define FSF_CONTROL_NAME(n) #n,
                                                     FSF_FORM_CONTROLS(FSF_CONTROL_NAME)
#undef FSF_CONTROL_NAME
};

constexpr std::string_view control_name(ControlId id) {
    return kControlNames[static_cast<std::size_t>(id)];
}

// The control of that spelling; nothing for one that no form has. For
// names that arrive as text: a box named on the batch's command line, the
// result texts, a test's table.
constexpr std::optional<ControlId> control_id(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 1; i < std::size(kControlNames); ++i) {
        if (kControlNames[i] == name) return static_cast<ControlId>(i);
    }
    return std::nullopt;
}

// The information lines of the result forms, 1 to 8.
constexpr ControlId info_line(int n) {
    return static_cast<ControlId>(static_cast<int>(ControlId::INFO_TXT1) + n - 1);
}

}  // namespace fsf
