/*
 * Stands in for the calculation: each call counts itself, keeps the incoming record, runs the
 * test's hook and then copies the chosen values to the caller.
 */
#include "chosen_library.h"

#include <algorithm>

namespace forms_test {

Chosen& chosen() {
    static Chosen c;
    return c;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
extern "C" void ZIVIZ_O6_CALL chosen_entry(ZIVIZ_O6_PARAMETERS) {
    Chosen& c = chosen();
    ++c.calls;
    c.record_seen.assign(INTSTR, static_cast<std::size_t>(INTSTR_LEN));
    // Runs before the outputs are copied, so values the hook changes through chosen() still reach
    // this call's caller.
    if (c.on_call) c.on_call();
    *ERR_VALUE = c.ERR_VALUE;
    if (c.set_B_DIST) *B_DIST = c.B_DIST;
    if (c.set_CMODE) *CMODE = c.CMODE;
    *FS = c.FS;
    *PERMFS = c.PERMFS;
    *PROTM = c.PROTM;
    *PRT = c.PRT;
    *FS_LINE = c.FS_LINE;
    *HEFF = c.HEFF;
    *DH = c.DH;
    *CDH = c.CDH;
    *D_TXRX = c.D_TXRX;
    *BORDIS = c.BORDIS;
    *BORDIR = c.BORDIR;
    *H_TX_TDB = c.H_TX_TDB;
    const auto length = static_cast<std::size_t>(INTSTR_LEN);
    for (std::size_t i = 0; i < c.output_area.size() && 374 + i < length; ++i) {
        INTSTR[374 + i] = c.output_area[i];
    }
    // Index 431 is position 432; written last, the flags replace any output_area characters beyond
    // its first 57.
    for (std::size_t i = 0; i < c.flags_at_432.size() && 431 + i < length; ++i) {
        INTSTR[431 + i] = c.flags_at_432[i];
    }
}
#pragma GCC diagnostic pop

}  // namespace forms_test
