# Builds each layering probe, a one-file game library, and checks that only the one that includes
# nothing of the engine builds, and that each other fails for its include.
# Run with -DBUILD=<build folder>.
set(failures "")

function(probe name expected_status expected_output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target layering_probe_${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expected_status STREQUAL "fails" AND status EQUAL 0)
    list(APPEND failures "${name}: built, though it includes an engine header")
  elseif(expected_status STREQUAL "builds" AND NOT status EQUAL 0)
    list(APPEND failures "${name}: failed to build (status ${status}):\n${said}")
  elseif(NOT said MATCHES "${expected_output}")
    list(APPEND failures "${name}: the build did not say '${expected_output}':\n${said}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

probe(platform_and_game builds "")
probe(through_include_folder fails "platform/\\.\\./engine/core/log\\.hpp: No such file or directory")
probe(engine_header fails "engine/core/log\\.hpp: No such file or directory")
probe(relative_path fails "layering broken:.*tests/layering/relative_path\\.cpp: #include \"\\.\\./\\.\\./engine/core/log\\.hpp\"")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the build refuses engine headers in game code")
