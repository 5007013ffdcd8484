# The batch program against a minimal launcher of the same worker, side by
# side (scripts/batch_bench.sh runs it in a Release build).
if(TARGET fsf_batch AND TARGET fieldstrength-batch AND NOT WIN32)
  add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp)
  target_link_libraries(bench_batch PRIVATE fsf_batch)
  target_compile_definitions(bench_batch PRIVATE
    BATCH_PROGRAM="$<TARGET_FILE:fieldstrength-batch>"
    STAND_IN_LIBRARY="$<TARGET_FILE:ZIVIZ_O6>"
    BORDER_DATA_DIR="${PROJECT_SOURCE_DIR}/engine/data/border")
  add_dependencies(bench_batch fieldstrength-batch ZIVIZ_O6)
endif()
