// A calculation library in the test process that answers with chosen values
// and notes what the forms looked like while it worked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ziviz_o6.h"

namespace forms_test {

struct Chosen {
    std::int32_t ERR_VALUE = 0;
    bool set_B_DIST = false;
    std::int32_t B_DIST = 0;
    bool set_CMODE = false;
    std::int32_t CMODE = 0;
    float FS = 0, PERMFS = 0, PROTM = 0, PRT = 0, FS_LINE = 0, HEFF = 0, DH = 0, CDH = 0;
    double D_TXRX = 0, BORDIS = 0, BORDIR = 0;
    std::int32_t H_TX_TDB = 0;
    // Written into the output area from position 375 on, when not empty.
    std::string output_area;
    // 1-based record positions that get a flag character.
    std::string flags_at_432;  // up to 27 characters for positions 432 to 458
    std::function<void()> on_call;
    int calls = 0;
    std::string record_seen;
};

// The one set of chosen values; reset it at the start of each test.
Chosen& chosen();

extern "C" void ZIVIZ_O6_CALL chosen_entry(ZIVIZ_O6_PARAMETERS);

}  // namespace forms_test
