# Builds each layering probe, a one-file game library, and checks that only the one that reaches
# nothing of the engine builds, and that each other fails, saying why.
# Run with -DBUILD=<build folder>.
set(failures "")

function(probe name expected_status expected_output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target layering_probe_${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expected_status STREQUAL "fails" AND status EQUAL 0)
    list(APPEND failures "${name}: built, though it reaches the engine")
  elseif(expected_status STREQUAL "builds" AND NOT status EQUAL 0)
    list(APPEND failures "${name}: failed to build (status ${status}):\n${said}")
  elseif(NOT said MATCHES "${expected_output}")
    list(APPEND failures "${name}: the build did not say '${expected_output}':\n${said}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(poisoned "attempt to use (a )?poisoned")
probe(platform_and_game builds "")
probe(through_include_folder fails "platform/\\.\\./engine/core/log\\.hpp: No such file or directory")
probe(engine_header fails "engine/core/log\\.hpp: No such file or directory")
probe(relative_path fails "${poisoned}")
probe(commented_directive fails "${poisoned}")
probe(through_macro fails "${poisoned}")
probe(line_splice fails "${poisoned}")
probe(own_access fails "own_access\\.cpp:5:.*${poisoned}")
probe(outside_folder fails "layering broken: layering_probe_outside_folder reads headers it may not:.*tests/layering/outside_folder\\.cpp reads tests/layering/outside_game\\.hpp")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the build refuses engine headers in game code")
