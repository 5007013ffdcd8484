# The start-up benchmark build of the program: the program's own main.cpp and
# forms, plus a watcher that ends it when the mode form In_1 is first shown
# (startup/quit_at_mode_form.cpp). It lands in bin/ beside the stand-in
# library, like the program.
if(TARGET fsf_forms)
  add_executable(bench_fieldstrength
    ${PROJECT_SOURCE_DIR}/app/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup/quit_at_mode_form.cpp)
  target_link_libraries(bench_fieldstrength PRIVATE fsf_forms)
  set_target_properties(bench_fieldstrength PROPERTIES
    BUILD_RPATH "$ORIGIN"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(bench_fieldstrength ZIVIZ_O6)
endif()
