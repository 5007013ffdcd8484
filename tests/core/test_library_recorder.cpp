// A library with the calculation entry that records what it was given and,
// by the action the test chose, writes chosen bytes into the record.
//
// At the call it notes every result cell that is not zero; on return every
// cell, the four scalars included, holds its own argument number (HEFF, the
// twelfth argument, holds 12.0), so a caller that passed two cells of the
// same type in each other's place finds each one holding the other's number.
#include <cstdio>
#include <cstring>

#include "ziviz_o6.h"

extern "C" {

ZIVIZ_O6_EXPORT int recorder_action = 0;
ZIVIZ_O6_EXPORT int recorder_calls = 0;
// The argument numbers of the result cells that were not zero at the call,
// each followed by a blank; empty when all of them were.
ZIVIZ_O6_EXPORT char recorder_nonzero_cells[256] = {};
ZIVIZ_O6_EXPORT int recorder_length = 0;
ZIVIZ_O6_EXPORT int recorder_scalars[3] = {};
ZIVIZ_O6_EXPORT double recorder_par4 = 0;
ZIVIZ_O6_EXPORT char recorder_record[460] = {};
}

namespace {

// One cell of the call by its argument number and the type it was passed as.
struct Cell {
    enum Type { Int32, Single, Double };
    int number;
    void* at;
    Type type;

    Cell(int n, std::int32_t* p) : number(n), at(p), type(Int32) {}
    Cell(int n, float* p) : number(n), at(p), type(Single) {}
    Cell(int n, double* p) : number(n), at(p), type(Double) {}

    bool is_zero() const {
        const std::size_t size = type == Double ? sizeof(double) : 4;
        const unsigned char zeros[sizeof(double)] = {};
        return std::memcmp(at, zeros, size) == 0;
    }
    void write_number() const {
        switch (type) {
            case Int32:
                *static_cast<std::int32_t*>(at) = number;
                break;
            case Single:
                *static_cast<float*>(at) = static_cast<float>(number);
                break;
            case Double:
                *static_cast<double*>(at) = number;
                break;
        }
    }
};

}  // namespace

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    ++recorder_calls;
    const Cell cells[] = {
        {1, CMODE},    {2, D_YN},     {3, B_DIST},    {4, PAR4},     {5, D_TXRX},   {6, H_TX_TDB},
        {7, CELL_07},  {8, CELL_08},  {9, ERR_VALUE}, {10, CELL_10}, {11, CELL_11}, {12, HEFF},
        {13, DH},      {14, CDH},     {15, CELL_15},  {16, CELL_16}, {17, CELL_17}, {18, CELL_18},
        {19, CELL_19}, {20, CELL_20}, {21, CELL_21},  {22, CELL_22}, {23, CELL_23}, {24, CELL_24},
        {25, CELL_25}, {26, CELL_26}, {27, CELL_27},  {28, CELL_28}, {29, CELL_29}, {30, CELL_30},
        {31, CELL_31}, {32, CELL_32}, {33, CELL_33},  {34, CELL_34}, {35, CELL_35}, {36, CELL_36},
        {37, CELL_37}, {38, CELL_38}, {39, FS},       {40, PERMFS},  {41, CELL_41}, {42, CELL_42},
        {43, PRT},     {44, PROTM},   {45, FS_LINE},  {46, BORDIS},  {47, BORDIR},
    };
    // Arguments 5 to 47 are zero when the call is made; the four scalars are
    // kept to be compared with what the caller meant to send.
    recorder_nonzero_cells[0] = '\0';
    for (const Cell& cell : cells) {
        if (cell.number >= 5 && !cell.is_zero()) {
            const std::size_t used = std::strlen(recorder_nonzero_cells);
            std::snprintf(recorder_nonzero_cells + used, sizeof recorder_nonzero_cells - used,
                          "%d ", cell.number);
        }
    }
    recorder_length = INTSTR_LEN;
    recorder_scalars[0] = *CMODE;
    recorder_scalars[1] = *D_YN;
    recorder_scalars[2] = *B_DIST;
    recorder_par4 = *PAR4;
    std::memcpy(recorder_record, INTSTR, sizeof recorder_record);

    for (const Cell& cell : cells) cell.write_number();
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
}
