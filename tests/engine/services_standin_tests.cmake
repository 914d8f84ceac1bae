# Tests of the service stand-ins. Suites named *Threads* race callbacks against their caller and
# carry the "threads" label, which groups the tests that cross threads.
include(GoogleTest)
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()

add_executable(services_standin_test
  ${CMAKE_CURRENT_LIST_DIR}/service_dispatcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ads_standin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consent_standin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/android_standin_test.cpp
)
target_link_libraries(services_standin_test PRIVATE cityline_engine GTest::gtest_main)

gtest_discover_tests(services_standin_test NO_PRETTY_VALUES TEST_FILTER "-*Threads*" TEST_LIST services_standin_tests)
gtest_discover_tests(services_standin_test NO_PRETTY_VALUES TEST_FILTER "*Threads*" TEST_LIST services_standin_thread_tests)

# A list-valued LABELS property does not survive gtest_discover_tests' PROPERTIES (it is split into
# separate words), so the labels are set by a script that ctest runs after the discovered tests.
set(services_standin_labels ${CMAKE_CURRENT_BINARY_DIR}/services_standin_test_labels.cmake)
file(WRITE ${services_standin_labels}
  "if(services_standin_tests)\n"
  "  set_tests_properties(\${services_standin_tests} PROPERTIES LABELS \"engine;services\")\n"
  "endif()\n"
  "if(services_standin_thread_tests)\n"
  "  set_tests_properties(\${services_standin_thread_tests} PROPERTIES LABELS \"engine;services;threads\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${services_standin_labels})
