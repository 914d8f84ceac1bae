# The check both command tests make: the command run once, its status and its two streams checked.
# Included by command_test.cmake and suite_test.cmake, which set WORK, CITYLINE and `failures`
# first, and `as_user` where the command is to run as another user. `esc` is the escape byte, as
# the colour checks need it.

string(ASCII 27 esc)

# Runs the command with the arguments after `expected`; checks the status and that each
# "out:TEXT" / "err:TEXT" / "!out:TEXT" / "!err:TEXT" is (or is not) in that stream. "in:FILE"
# gives the command FILE on its standard input; "env:NAME=VALUE" sets a variable for it.
function(check what expected)
  set(args "")
  set(wants "")
  set(input /dev/null)
  set(environment TMPDIR=${WORK}/tmp XDG_CACHE_HOME=${WORK}/cache)
  foreach(arg ${ARGN})
    if(arg MATCHES "^!?(out|err):")
      list(APPEND wants "${arg}")
    elseif(arg MATCHES "^in:(.*)$")
      set(input ${CMAKE_MATCH_1})
    elseif(arg MATCHES "^env:(.*)$")
      list(APPEND environment ${CMAKE_MATCH_1})
    else()
      list(APPEND args "${arg}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${as_user} ${CITYLINE} ${args}
                  INPUT_FILE ${input} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # A bracket would keep CMake's lists from splitting, so the escapes read as <ESC>; a semicolon
  # would split a wanted text in two, so it reads as &.
  string(REPLACE ";" "&" out "${out}")
  string(REPLACE ";" "&" err "${err}")
  string(REPLACE "${esc}[" "<ESC>" out "${out}")
  string(REPLACE "${esc}[" "<ESC>" err "${err}")
  if(NOT status STREQUAL "${expected}")
    list(APPEND failures "${what}: exit status ${status}, expected ${expected}\n  stdout: ${out}\n  stderr: ${err}")
  endif()
  foreach(want ${wants})
    string(REGEX MATCH "^(!?)(out|err):(.*)$" parts "${want}")
    set(negate ${CMAKE_MATCH_1})
    set(stream ${CMAKE_MATCH_2})
    set(text "${CMAKE_MATCH_3}")
    string(FIND "${${stream}}" "${text}" at)
    if(negate AND NOT at EQUAL -1)
      list(APPEND failures "${what}: std${stream} holds '${text}'\n  it was: ${${stream}}")
    elseif(NOT negate AND at EQUAL -1)
      list(APPEND failures "${what}: std${stream} lacks '${text}'\n  it was: ${${stream}}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
  set(last_out "${out}" PARENT_SCOPE)
endfunction()
