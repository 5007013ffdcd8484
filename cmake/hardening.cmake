# The hardening that Debian builds its packages with, for every binary of
# the build on Linux: checked buffer functions (fortify), a stack protector,
# and relocations resolved at start and then made read-only (bindnow,
# relro). Fortify needs the optimiser, so a Debug build goes without it;
# the sanitizers and the fuzzer bring their own checks and replace the
# buffer functions, so they go without it too.
if(NOT WIN32 AND NOT FSF_SANITIZE AND NOT FSF_FUZZ)
  add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
