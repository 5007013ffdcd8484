// A calculation library for the batch's tests. It calculates plainly from the
// record, so that every case has results of its own, and misbehaves on one
// chosen case: the case whose power field TX_P (positions 72 to 77) holds
// "0666.0" crashes the library built with BATCH_TEST_CRASH and hangs the one
// built with BATCH_TEST_HANG. A power of "0555.0" makes the call slow, so
// that workers finish out of the order of their cases. Every call chatters
// on the standard output, as libraries do, which must not spoil the answer.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "ziviz_o6.h"

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    const std::string power(INTSTR + 71, 6);
    std::printf("test library: a case with the power %s\n", power.c_str());
    std::fflush(stdout);
    if (power == "0666.0") {
#if defined(BATCH_TEST_CRASH) && defined(_WIN32)
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#elif defined(BATCH_TEST_CRASH)
        // The plain end by the signal, also in a worker whose sanitizer would
        // otherwise catch it and end the process in its own way.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
#elif defined(BATCH_TEST_HANG)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    }
    if (power == "0555.0") std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const double p = std::strtod(power.c_str(), nullptr);
    *ERR_VALUE = *CMODE < -8 || *CMODE > 9 ? 1024 : 0;
    *FS = static_cast<float>(20.5 + p + *CMODE * 0.25);
    *PERMFS = 38.5f;
    *PROTM = *PERMFS - *FS;
    *PRT = static_cast<float>(p / 10);
    *D_TXRX = 12.345 + p;
    *FS_LINE = *FS + 1.125f;
    *BORDIS = 3.2505 + p;
    *BORDIR = 45.5;
    *H_TX_TDB = 100 + *CMODE;
    *HEFF = 10.25f;
    *DH = 1.5f;
    *CDH = -0.75f;
    std::memcpy(INTSTR + 374, "TL0.01", 6);
    std::memcpy(INTSTR + 386, INTSTR + 15, 15);  // the line point: the receiver's place
    std::memcpy(INTSTR + 401, INTSTR + 0, 15);
    std::memcpy(INTSTR + 416, INTSTR + 15, 15);
    const int code = static_cast<int>(p) % 27 + 1;
    INTSTR[431 + code - 1] = 'T';
    INTSTR[431 + 21 - 1] = 'T';
}
