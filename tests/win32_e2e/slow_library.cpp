// A calculation library that takes its time: it holds the caller for three
// seconds and reports an unknown calculation mode. With it in place of the
// stand-in, the Wait form stays on the screen long enough to be seen (and
// drawn into the pictures), as it does before a real library's long run.
#include <windows.h>

#include "ziviz_o6.h"

// Of its 49 arguments it writes one.
#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" ZIVIZ_O6_EXPORT void ZIVIZ_O6_CALL ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    Sleep(3000);
    *ERR_VALUE = 1001;
}
