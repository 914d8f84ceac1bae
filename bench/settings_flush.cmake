# Flush timings of stored settings against a plain SQLite transaction measured in the same run.
if(NOT TARGET benchmark::benchmark)
  find_package(benchmark REQUIRED)
endif()
add_executable(settings_flush_bench ${CMAKE_CURRENT_LIST_DIR}/settings_flush_bench.cpp)
target_link_libraries(settings_flush_bench PRIVATE cityline_engine benchmark::benchmark SQLite::SQLite3)
