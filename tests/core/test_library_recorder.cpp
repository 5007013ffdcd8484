// A library with the calculation entry that records what it was given and,
// by the action the test chose, writes chosen bytes into the record.
#include <cstring>

#include "ziviz_o6.h"

extern "C" {

ZIVIZ_O6_EXPORT int recorder_action = 0;
ZIVIZ_O6_EXPORT int recorder_calls = 0;
ZIVIZ_O6_EXPORT int recorder_unused_cells_were_zero = 0;
ZIVIZ_O6_EXPORT int recorder_length = 0;
ZIVIZ_O6_EXPORT int recorder_scalars[3] = {};
ZIVIZ_O6_EXPORT double recorder_par4 = 0;
ZIVIZ_O6_EXPORT char recorder_record[460] = {};

ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    ++recorder_calls;
    const void* unused[] = {CELL_07, CELL_08, CELL_10, CELL_11, CELL_15, CELL_16, CELL_17,
                            CELL_18, CELL_19, CELL_20, CELL_21, CELL_22, CELL_23, CELL_24,
                            CELL_25, CELL_26, CELL_27, CELL_28, CELL_29, CELL_30, CELL_31,
                            CELL_32, CELL_33, CELL_34, CELL_35, CELL_36, CELL_37, CELL_38,
                            CELL_41, CELL_42};
    bool zero = true;
    for (const void* cell : unused) {
        unsigned char bytes[4];
        std::memcpy(bytes, cell, 4);
        for (unsigned char b : bytes) zero = zero && b == 0;
    }
    recorder_unused_cells_were_zero = zero;
    recorder_length = INTSTR_LEN;
    recorder_scalars[0] = *CMODE;
    recorder_scalars[1] = *D_YN;
    recorder_scalars[2] = *B_DIST;
    recorder_par4 = *PAR4;
    std::memcpy(recorder_record, INTSTR, sizeof recorder_record);

    switch (recorder_action) {
        case 1:  // every byte of the output area
            for (int i = 374; i < 459; ++i) INTSTR[i] = static_cast<char>('A' + (i % 26));
            break;
        case 2:  // bytes among the fields: both country codes and the first position
            std::memcpy(INTSTR + 176, "XYZABC", 6);
            INTSTR[0] = '9';
            *CMODE = -4;
            *B_DIST = 17;
            break;
        case 3:  // zero bytes and bytes above 0x7F into the counted bytes
            INTSTR[374] = '\0';
            INTSTR[375] = static_cast<char>(0xB5);
            INTSTR[458] = '\0';
            break;
        default:
            break;
    }
    *ERR_VALUE = 1001;
    *FS = 52.456f;
    *BORDIS = 12.5;
    *CELL_26 = 3.0f;
}
}
