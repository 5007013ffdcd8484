if(TARGET fsf_startup)
  fsf_fuzz_target(fuzz_startup_files ${CMAKE_CURRENT_LIST_DIR}/fuzz_startup_files.cpp)
  target_link_libraries(fuzz_startup_files PRIVATE fsf_startup)
endif()
