# Tests of the trigger broadphase.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
add_executable(broadphase_test ${CMAKE_CURRENT_LIST_DIR}/broadphase_test.cpp)
target_link_libraries(broadphase_test PRIVATE cityline_engine GTest::gtest_main)
gtest_discover_tests(broadphase_test NO_PRETTY_VALUES PROPERTIES LABELS "engine;physics" DISCOVERY_TIMEOUT 60)
