if(TARGET fsf_entry)
  fsf_fuzz_target(fuzz_box_checks ${CMAKE_CURRENT_LIST_DIR}/fuzz_box_checks.cpp)
  target_link_libraries(fuzz_box_checks PRIVATE fsf_entry)
endif()
