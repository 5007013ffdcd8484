// The entry with every argument of the real one but the caller-cleans
// convention (__cdecl): what a library built without __stdcall looks like.
// It returns without taking its 196 bytes of arguments off the stack.
#include "ziviz_o6.h"

extern "C" __declspec(dllexport) void __cdecl ZIVIZ_O6(ZIVIZ_O6_PARAMETERS) {
    *ERR_VALUE = 4242;
    INTSTR[374] = 'W';
}
