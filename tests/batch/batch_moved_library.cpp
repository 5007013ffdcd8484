// The stand-in with its results moved in a pattern, as a new build of a
// library moves them, for the report page's tests and pictures: what a
// regression report must make visible at a glance.
//  - Point to point: the field strength grows with the distance, by 1 dB per
//    250 km (PROTM and PRT follow it).
//  - Point to line: the field strength at the line is 0.6 dB lower in every
//    line mode.
//  - A receiver north of 53 degrees N gets information 16 (a sea path).
//  - A receiver antenna of 200 m or more (RX_HANT) is refused with error 1005.
//  - A power (TX_P) of "0013.1" gives a field strength that is NaN.
// Its version number is SI1.01.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ziviz_o6.h"

// The stand-in's own entry, built into this library under another name.
extern "C" void ZIVIZ_O6_CALL stand_in_unmoved_entry(ZIVIZ_O6_PARAMETERS);

namespace {

// A field of the record, positions 1-based as the record's layout counts them.
std::string field(const char* record, int position, int width) {
    return std::string(record + position - 1, static_cast<std::size_t>(width));
}

}  // namespace

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    stand_in_unmoved_entry(CMODE, D_YN, B_DIST, PAR4, D_TXRX, H_TX_TDB, CELL_07, CELL_08, ERR_VALUE,
                           CELL_10, CELL_11, HEFF, DH, CDH, CELL_15, CELL_16, CELL_17, CELL_18,
                           CELL_19, CELL_20, CELL_21, CELL_22, CELL_23, CELL_24, CELL_25, CELL_26,
                           CELL_27, CELL_28, CELL_29, CELL_30, CELL_31, CELL_32, CELL_33, CELL_34,
                           CELL_35, CELL_36, CELL_37, CELL_38, FS, PERMFS, CELL_41, CELL_42, PRT,
                           PROTM, FS_LINE, BORDIS, BORDIR, INTSTR, INTSTR_LEN);
    if (INTSTR_LEN < ZIVIZ_O6_RECORD_LENGTH) return;
    // A build of its own, with a version number of its own (positions 375-380).
    std::memcpy(INTSTR + 374, "SI1.01", 6);
    if (*ERR_VALUE != 0) return;
    const bool line = *CMODE < 0;
    const std::string rx_latitude = field(INTSTR, 24, 2);  // RX_COORD's degrees north
    const std::string rx_hant = field(INTSTR, 67, 4);
    const std::string tx_p = field(INTSTR, 72, 6);
    if (!line && std::atoi(rx_hant.c_str()) >= 200) {
        *ERR_VALUE = 1005;
        *FS = *PERMFS = *PRT = *PROTM = 0;
        *D_TXRX = 0;
        return;
    }
    if (!line && field(INTSTR, 26, 1) == "N" && std::atoi(rx_latitude.c_str()) >= 53) {
        INTSTR[431 + 16 - 1] = 'T';
    }
    if (line) {
        *FS_LINE -= 0.6f;
        *PROTM += 0.6f;
    } else if (*FS < 999.0f) {
        const float moved = static_cast<float>(*D_TXRX / 250.0);
        *FS += moved;
        *PROTM -= moved;
        *PRT -= moved;
    }
    if (tx_p == "0013.1") {
        if (line) {
            *FS_LINE = std::numeric_limits<float>::quiet_NaN();
        } else {
            *FS = std::numeric_limits<float>::quiet_NaN();
        }
    }
}
