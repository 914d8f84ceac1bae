# The layering check reads the tree's own CMake files, never those of a build folder inside it,
# whatever the folder is called and however deep it sits. Run with -DCHECK=<check_layering.cmake>
# -DSOURCE_DIR=<repository root> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# A mirror of the tree: its folders linked, plus folders of its own.
file(GLOB top RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
foreach(entry ${top})
  if(NOT entry STREQUAL "build" AND NOT entry MATCHES "^[.]")
    file(CREATE_LINK ${SOURCE_DIR}/${entry} ${WORK}/${entry} SYMBOLIC)
  endif()
endforeach()
# CMake writes fragments that include others OPTIONAL; in a build folder they are none of the tree's.
set(fragment "include(\${CMAKE_CURRENT_LIST_DIR}/depend.cmake OPTIONAL)\n")
foreach(build out-of-tree-name work/deeper/cmake-build-debug)
  file(WRITE ${WORK}/${build}/CMakeCache.txt "# a build folder\n")
  file(WRITE ${WORK}/${build}/CMakeFiles/target.dir/DependInfo.cmake "${fragment}")
endforeach()

function(run_check what expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} -P ${CHECK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "pass" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the check failed:\n${err}")
  elseif(expected STREQUAL "fail" AND status EQUAL 0)
    message(FATAL_ERROR "${what}: the check passed")
  endif()
endfunction()

run_check("build folders of any name, at any depth" pass)
# The same fragment in a folder of the tree is refused.
file(WRITE ${WORK}/work/sources.cmake "${fragment}")
run_check("a fragment of the tree included OPTIONAL" fail)
message(STATUS "the layering check skips build folders")
