# CLI11 for the Windows cross-build. The library is headers only, so Debian's
# copy (libcli11-dev) serves the cross-compiler as well; but only its own
# directory may go on the include path, never the host's /usr/include, whose
# C library headers would shadow mingw-w64's.
set(CLI11_FOUND FALSE)
if(EXISTS /usr/include/CLI/CLI.hpp)
  if(NOT TARGET CLI11::CLI11)
    set(_fsf_cli11_stage ${CMAKE_BINARY_DIR}/host-headers/cli11)
    file(MAKE_DIRECTORY ${_fsf_cli11_stage})
    if(NOT EXISTS ${_fsf_cli11_stage}/CLI)
      file(CREATE_LINK /usr/include/CLI ${_fsf_cli11_stage}/CLI SYMBOLIC)
    endif()
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_fsf_cli11_stage})
  endif()
  set(CLI11_FOUND TRUE)
endif()
