// Measurements of the stack pointer around a call, written in assembly so
// that no compiler-made adjustment can hide what the callee did.
#pragma once

#include <cstdint>

extern "C" {

// Pushes `count` 32-bit arguments (the first pushed last, as both the
// __stdcall and the __cdecl convention do), calls `entry` and returns how
// many bytes of them the callee left on the stack: 0 for a callee that
// cleans up after itself (__stdcall), 4 * count for one that leaves it to
// the caller (__cdecl). The stack is restored either way.
int fsf_bytes_left_on_stack(const void* entry, const std::uint32_t* arguments, int count);

// Calls `function(context)` as an ordinary C function and returns by how
// many bytes the stack pointer differs afterwards from before: 0 when all
// calls inside were made with the conventions their callees use.
int fsf_stack_change_around(void (*function)(void*), void* context);
}
