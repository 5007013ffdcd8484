// The record as the library hands it back: any 459 bytes, zero bytes and
// bytes above 0x7F included, with any values in the result cells. The
// read-back and every result text must cope without a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "calculation_run.h"
#include "result_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char buffer[460] = {};
    std::size_t n = size < 459 ? size : 459;
    std::memcpy(buffer, data, n);
    fsf::CalculationResults r;
    r.INTSTR = fsf::record_from_buffer(buffer, 459);
    if (r.INTSTR.size() != 459 || r.INTSTR.find('\0') != std::string::npos) std::abort();

    // The bytes beyond the record fill the cells, NaNs and infinities included.
    fsf::LibraryCells& c = r.cells;
    const std::uint8_t* rest = data + n;
    std::size_t left = size - n;
    auto take = [&](auto& cell) {
        if (left >= sizeof cell) {
            std::memcpy(&cell, rest, sizeof cell);
            rest += sizeof cell;
            left -= sizeof cell;
        }
    };
    take(c.ERR_VALUE), take(c.CMODE), take(c.B_DIST), take(c.FS), take(c.PERMFS), take(c.PROTM);
    take(c.PRT), take(c.D_TXRX), take(c.FS_LINE), take(c.BORDIS), take(c.BORDIR);
    take(c.H_TX_TDB), take(c.HEFF), take(c.DH), take(c.CDH);

    std::string err;
    for (const auto& texts : {fsf::output_p_texts(r, err), fsf::output_l_texts(r, err)}) {
        for (const auto& [control, text] : texts) {
            if (control == fsf::ResultControl::TX_N_TXT && text.size() != 16) std::abort();
            if (control == fsf::ResultControl::BORCOO_TXT && text.size() != 17) std::abort();
        }
    }
    return 0;
}
