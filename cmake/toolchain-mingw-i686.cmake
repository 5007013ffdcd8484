# Cross-build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
# The calculation libraries this program tests are 32-bit DLLs with the
# __stdcall convention, so whatever loads them must be a 32-bit program too.
#
#   cmake -S . -B build-win32 -G Ninja -DFSF_BUILD_FORMS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
#
# scripts/windows_test.sh does this, builds GoogleTest for the target first and
# runs the tests under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FSF_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: with GCC 12 only it gives std::thread and std::mutex
# (the batch program's workers, GoogleTest).
set(CMAKE_C_COMPILER ${FSF_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FSF_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FSF_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FSF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libgcc, libstdc++, winpthread) linked in, so that
# a program or library needs nothing beside it but the calculation library.
# Each function and datum in a section of its own, and the sections that
# nothing reaches left out of the binary: the image the loader maps is no
# larger than what the program uses.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")

# Tests run the Windows programs through wine, in a prefix of this build's own,
# quietly and without a display, their output through a file so that a
# process a test leaves behind cannot hold CTest (scripts/wine_test_run.sh).
# GoogleTest lists a program's tests when CTest runs, not while building, so a
# build needs no wine.
# Debian's 32-bit loader first: /usr/bin/wine is only a link that the
# alternatives system may or may not have made.
find_program(FSF_WINE NAMES wine wine-stable HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(FSF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEARCH=win32 WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_test_run.sh
      ${FSF_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Header-only packages of the host that the cross-build may use (CLI11).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-host-packages CACHE PATH "CLI11 for the cross-build")
