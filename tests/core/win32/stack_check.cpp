#include "stack_check.h"

// i686, AT&T syntax; C names carry a leading underscore on this platform.
// Only esi, edi, ebx and ebp survive a call in both conventions; edi keeps
// the stack pointer from before the pushes.
asm(R"(
    .text
    .globl _fsf_bytes_left_on_stack
_fsf_bytes_left_on_stack:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl  8(%ebp), %eax
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  %esp, %edi
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *%eax
    movl  %edi, %eax
    subl  %esp, %eax
    movl  %edi, %esp
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret

    .globl _fsf_stack_change_around
_fsf_stack_change_around:
    pushl %ebp
    movl  %esp, %ebp
    pushl %edi
    movl  %esp, %edi
    pushl 12(%ebp)
    call  *8(%ebp)
    addl  $4, %esp
    movl  %edi, %eax
    subl  %esp, %eax
    movl  %edi, %esp
    popl  %edi
    popl  %ebp
    ret
)");
