// Stand-in calculation library (first version): checks the record length and
// the mode, writes its version number and echoes the co-ordinates.
#include <cstring>

#include "ziviz_o6.h"

namespace {
constexpr char kVersion[] = "SI0.01";  // six characters
}

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    (void)D_YN, (void)B_DIST, (void)PAR4, (void)D_TXRX, (void)H_TX_TDB, (void)CELL_07;
    (void)CELL_08, (void)CELL_10, (void)CELL_11, (void)HEFF, (void)DH, (void)CDH;
    (void)CELL_15, (void)CELL_16, (void)CELL_17, (void)CELL_18, (void)CELL_19, (void)CELL_20;
    (void)CELL_21, (void)CELL_22, (void)CELL_23, (void)CELL_24, (void)CELL_25, (void)CELL_26;
    (void)CELL_27, (void)CELL_28, (void)CELL_29, (void)CELL_30, (void)CELL_31, (void)CELL_32;
    (void)CELL_33, (void)CELL_34, (void)CELL_35, (void)CELL_36, (void)CELL_37, (void)CELL_38;
    (void)FS, (void)PERMFS, (void)CELL_41, (void)CELL_42, (void)PRT, (void)PROTM, (void)FS_LINE;
    (void)BORDIS, (void)BORDIR;
    if (INTSTR_LEN < ZIVIZ_O6_RECORD_LENGTH) {
        *ERR_VALUE = 3000;
        return;
    }
    if (*CMODE < -8 || *CMODE > 9) {
        *ERR_VALUE = 1024;
        return;
    }
    *ERR_VALUE = 0;
    std::memcpy(INTSTR + 374, kVersion, 6);
    // TX_CALC and RX_CALC: longitude part (8) and latitude part (7) of each.
    std::memcpy(INTSTR + 401, INTSTR + 0, 15);
    std::memcpy(INTSTR + 416, INTSTR + 15, 15);
}
