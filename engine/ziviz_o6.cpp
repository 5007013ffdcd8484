// The entry point of the stand-in calculation library. It reads the 459
// counted bytes of the record and nothing beyond them, checks and calculates,
// fills in the result values, and writes the output area: version,
// coordinates and information flags.
#include "ziviz_o6.h"

#include <cstring>
#include <string>

#include "calculation.h"
#include "record.h"

namespace {

constexpr char kVersion[] = "SI1.00";  // six characters
static_assert(sizeof kVersion - 1 == stand_in::place::VERSION_NO.width);
constexpr std::int32_t kRecordTooShort = 3000;
// An unforeseen fault (out of memory) is reported as the line data being
// unavailable, because reading the line is the only step that allocates.
constexpr std::int32_t kUnforeseen = 1026;

void write(char* record, stand_in::FieldPlace place, std::string_view text) {
    std::memcpy(record + place.position - 1, text.data(), place.width);
}

}  // namespace

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    using namespace stand_in;
    if (INTSTR_LEN < ZIVIZ_O6_RECORD_LENGTH) {
        *ERR_VALUE = kRecordTooShort;
        return;
    }
    Outcome out;
    try {
        out = calculate(Record(INTSTR), *CMODE, *B_DIST);
    } catch (...) {
        out = Outcome{};
        out.error = kUnforeseen;
    }

    *ERR_VALUE = out.error;
    *D_TXRX = out.d_txrx;
    *H_TX_TDB = out.h_tx_tdb;
    *HEFF = out.heff;
    *DH = out.dh;
    *CDH = out.cdh;
    *FS = out.fs;
    *PERMFS = out.permfs;
    *PRT = out.prt;
    *PROTM = out.protm;
    *FS_LINE = out.fs_line;
    *BORDIS = out.bordis;
    *BORDIR = out.bordir;

    write(INTSTR, place::VERSION_NO, kVersion);
    write(INTSTR, place::LINE_POINT,
          out.line_point ? coordinates_text(*out.line_point) : std::string(15, ' '));
    // Echo the coordinates from the record, as the calculation read them.
    char tx_calc[15], rx_calc[15];
    std::memcpy(tx_calc, INTSTR + place::TX_COORD.position - 1, sizeof tx_calc);
    std::memcpy(rx_calc, INTSTR + place::RX_COORD.position - 1, sizeof rx_calc);
    write(INTSTR, place::TX_CALC, {tx_calc, sizeof tx_calc});
    write(INTSTR, place::RX_CALC, {rx_calc, sizeof rx_calc});
    char flags[27];
    for (std::size_t n = 1; n <= 27; ++n) flags[n - 1] = out.info[n] ? 'T' : ' ';
    write(INTSTR, place::INFO_FLAGS, {flags, sizeof flags});
}
