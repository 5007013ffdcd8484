# Read by CPack for each generator: the names of what it makes.
if(CPACK_GENERATOR STREQUAL "ZIP")
  # The zip for Windows users unpacks into one folder, fieldstrength/.
  set(CPACK_PACKAGE_FILE_NAME fieldstrength)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME fieldstrength-${CPACK_PACKAGE_VERSION}-setup)
endif()
