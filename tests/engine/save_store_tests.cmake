# Tests of the stored-settings store. Every open store runs a checkpoint thread, so these tests
# also carry the `threads` label and run under ThreadSanitizer.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(save_store_tests
  ${CMAKE_CURRENT_LIST_DIR}/save_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_settings_test.cpp
)
target_link_libraries(save_store_tests PRIVATE cityline_engine SQLite::SQLite3 GTest::gtest_main)
gtest_discover_tests(save_store_tests PROPERTIES LABELS "engine\\;save\\;threads")

# The durability test kills this writer at random moments and checks what the file kept.
add_executable(save_writer ${CMAKE_CURRENT_LIST_DIR}/save_writer_main.cpp)
target_link_libraries(save_writer PRIVATE cityline_engine)

add_executable(save_kill_test ${CMAKE_CURRENT_LIST_DIR}/save_kill_test.cpp)
target_link_libraries(save_kill_test PRIVATE cityline_engine GTest::gtest_main)
target_compile_definitions(save_kill_test PRIVATE CITYLINE_SAVE_WRITER="$<TARGET_FILE:save_writer>")
add_dependencies(save_kill_test save_writer)
gtest_discover_tests(save_kill_test PROPERTIES LABELS "engine\\;save")
