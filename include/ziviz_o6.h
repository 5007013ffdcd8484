// The one signature that the program and every calculation library share.
//
// The entry takes 49 arguments: 47 cells passed by reference, the address of
// the 8-bit record buffer and the record's length by value. The libraries that
// this program tests are 32-bit Windows DLLs built with __stdcall; elsewhere
// the platform's ordinary C convention applies.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define ZIVIZ_O6_CALL __stdcall
#else
#define ZIVIZ_O6_CALL
#endif

#if defined(_WIN32)
#define ZIVIZ_O6_EXPORT __declspec(dllexport)
#else
#define ZIVIZ_O6_EXPORT __attribute__((visibility("default")))
#endif

// The record is always 459 characters; the buffer holds one more zero byte.
inline constexpr std::int32_t ZIVIZ_O6_RECORD_LENGTH = 459;

#define ZIVIZ_O6_PARAMETERS                                                                     \
    std::int32_t *CMODE, std::int32_t *D_YN, std::int32_t *B_DIST, double *PAR4, double *D_TXRX, \
        std::int32_t *H_TX_TDB, std::int32_t *CELL_07, std::int32_t *CELL_08,                    \
        std::int32_t *ERR_VALUE, std::int32_t *CELL_10, std::int32_t *CELL_11, float *HEFF,      \
        float *DH, float *CDH, std::int32_t *CELL_15, std::int32_t *CELL_16,                     \
        std::int32_t *CELL_17, std::int32_t *CELL_18, std::int32_t *CELL_19,                     \
        std::int32_t *CELL_20, std::int32_t *CELL_21, std::int32_t *CELL_22,                     \
        std::int32_t *CELL_23, std::int32_t *CELL_24, std::int32_t *CELL_25, float *CELL_26,     \
        float *CELL_27, std::int32_t *CELL_28, std::int32_t *CELL_29, std::int32_t *CELL_30,     \
        std::int32_t *CELL_31, std::int32_t *CELL_32, std::int32_t *CELL_33,                     \
        std::int32_t *CELL_34, std::int32_t *CELL_35, std::int32_t *CELL_36,                     \
        std::int32_t *CELL_37, std::int32_t *CELL_38, float *FS, float *PERMFS,                  \
        std::int32_t *CELL_41, std::int32_t *CELL_42, float *PRT, float *PROTM, float *FS_LINE,  \
        double *BORDIS, double *BORDIR, char *INTSTR, std::int32_t INTSTR_LEN

extern "C" {
typedef void(ZIVIZ_O6_CALL *ZIVIZ_O6_Entry)(ZIVIZ_O6_PARAMETERS);
}

// The name under which a library exports its entry.
inline constexpr const char *ZIVIZ_O6_ENTRY_NAME = "ZIVIZ_O6";
