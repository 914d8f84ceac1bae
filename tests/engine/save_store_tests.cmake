# Tests of the stored-settings store. Every open store runs a checkpoint thread, so these tests
# also carry the `threads` label and run under ThreadSanitizer.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# gtest_discover_tests splits list-valued PROPERTIES, so the labels are set by a small script that
# ctest reads after the discovered tests.
function(cityline_label_discovered_tests list_variable labels)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_variable}_labels.cmake)
  file(WRITE ${script} "set_tests_properties(\${${list_variable}} PROPERTIES LABELS \"${labels}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

add_executable(save_store_tests
  ${CMAKE_CURRENT_LIST_DIR}/counting_vfs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_crash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_settings_test.cpp
)
target_link_libraries(save_store_tests PRIVATE cityline_engine SQLite::SQLite3 GTest::gtest_main)
gtest_discover_tests(save_store_tests NO_PRETTY_VALUES TEST_LIST save_store_tests_list)
cityline_label_discovered_tests(save_store_tests_list "engine;save;threads")

# The durability test kills this writer at random moments and checks what the file kept.
add_executable(save_writer ${CMAKE_CURRENT_LIST_DIR}/save_writer_main.cpp)
target_link_libraries(save_writer PRIVATE cityline_engine)

add_executable(save_kill_test ${CMAKE_CURRENT_LIST_DIR}/save_kill_test.cpp)
target_link_libraries(save_kill_test PRIVATE cityline_engine GTest::gtest_main)
target_compile_definitions(save_kill_test PRIVATE CITYLINE_SAVE_WRITER="$<TARGET_FILE:save_writer>")
add_dependencies(save_kill_test save_writer)
gtest_discover_tests(save_kill_test NO_PRETTY_VALUES TEST_LIST save_kill_test_list)
cityline_label_discovered_tests(save_kill_test_list "engine;save")
