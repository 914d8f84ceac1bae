# The scenario runner: its unit tests, every acceptance scenario under tests/scenarios/ (one ctest
# test each, run by the built `cityline run`), the command's exit statuses, and the demo.
cityline_test(scenario_test "scenario"
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runner_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component_kinds_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systems_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_load_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interrupt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readme_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wallet_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostile_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_words_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setting_words_test.cpp)
target_link_libraries(scenario_test PRIVATE cityline_scenario)
# The interrupt test runs the built command.
add_dependencies(scenario_test cityline)
target_compile_definitions(scenario_test PRIVATE CITYLINE_COMMAND="$<TARGET_FILE:cityline>"
  CITYLINE_BUILD_DIR="${CMAKE_BINARY_DIR}" CITYLINE_CXX="${CMAKE_CXX_COMPILER}")

# A scenario's labels: "scenario", the folder it sits in under tests/scenarios/, and any listed in
# a "# labels: a, b" line of its own.
set(scenario_root ${CMAKE_SOURCE_DIR}/tests/scenarios)
file(GLOB_RECURSE scenario_files CONFIGURE_DEPENDS ${scenario_root}/*.scn)
foreach(file ${scenario_files})
  file(RELATIVE_PATH relative ${scenario_root} ${file})
  string(REGEX REPLACE "\\.scn$" "" name ${relative})
  set(labels scenario)
  get_filename_component(folder ${relative} DIRECTORY)
  if(folder)
    string(REPLACE "/" ";" folders ${folder})
    list(APPEND labels ${folders})
  endif()
  file(STRINGS ${file} header REGEX "^#[ \t]*labels:")
  foreach(line ${header})
    string(REGEX REPLACE "^#[ \t]*labels:" "" listed "${line}")
    string(REGEX REPLACE "[ \t,]+" ";" listed "${listed}")
    list(APPEND labels ${listed})
  endforeach()
  list(REMOVE_ITEM labels "")
  list(REMOVE_DUPLICATES labels)
  add_test(NAME scenario/${name} COMMAND cityline --data ${CMAKE_SOURCE_DIR} run ${file})
  set_tests_properties(scenario/${name} PROPERTIES LABELS "${labels}")
endforeach()

# The command itself: its exit statuses, its options and where its output goes.
add_test(NAME cityline_command
  COMMAND ${CMAKE_COMMAND} -DCITYLINE=$<TARGET_FILE:cityline> -DDATA=${CMAKE_SOURCE_DIR}
          -DFIXTURES=${CMAKE_CURRENT_LIST_DIR}/fixtures -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cityline_command
          -P ${CMAKE_CURRENT_LIST_DIR}/command_test.cmake)
set_tests_properties(cityline_command PROPERTIES LABELS "scenario")

# The command over suites: folders, standard input, -e, --filter, -j, --junit, colour, messages.
find_program(CITYLINE_PYTHON python3 REQUIRED)
add_test(NAME cityline_suite
  COMMAND ${CMAKE_COMMAND} -DCITYLINE=$<TARGET_FILE:cityline> -DDATA=${CMAKE_SOURCE_DIR}
          -DSUITE=${CMAKE_CURRENT_LIST_DIR}/suite -DFIXTURES=${CMAKE_CURRENT_LIST_DIR}/fixtures -DPYTHON=${CITYLINE_PYTHON}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cityline_suite -P ${CMAKE_CURRENT_LIST_DIR}/suite_test.cmake)
set_tests_properties(cityline_suite PROPERTIES LABELS "scenario")

# The built-in demo, as a player would start it: no arguments at all.
add_test(NAME demo COMMAND cityline)
set_tests_properties(demo PROPERTIES LABELS "demo")
# The second demo, the walk through the city on foot, which scripts/demo plays after it.
add_test(NAME demo_city_walk COMMAND cityline run ${CMAKE_SOURCE_DIR}/scenarios/city_walk.scn)
set_tests_properties(demo_city_walk PROPERTIES LABELS "demo")
# The shipped downtown is what its generator writes.
add_test(NAME downtown_generated COMMAND sh -c "\"${CITYLINE_PYTHON}\" scripts/make_downtown | cmp - scenes/Downtown.json"
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(downtown_generated PROPERTIES LABELS "world")

# The install step the README gives puts a command that runs on its own in PREFIX/bin.
add_test(NAME cityline_install
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install_prefix
          -P ${CMAKE_CURRENT_LIST_DIR}/install_test.cmake)
set_tests_properties(cityline_install PROPERTIES LABELS "scenario")
