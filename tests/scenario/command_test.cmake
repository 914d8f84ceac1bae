# The `cityline` command from the outside: exit statuses, options, and where each output goes.
# Run with -DCITYLINE=<the command> -DDATA=<repo root> -DFIXTURES=<scripts> -DWORK=<scratch folder>.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp)
set(failures "")

# Runs the command with the arguments after `expected`; checks the status and that each
# "out:TEXT" / "err:TEXT" / "!out:TEXT" / "!err:TEXT" is (or is not) in that stream.
function(check what expected)
  set(args "")
  set(wants "")
  foreach(arg ${ARGN})
    if(arg MATCHES "^!?(out|err):")
      list(APPEND wants "${arg}")
    else()
      list(APPEND args "${arg}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${CITYLINE} ${args}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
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
endfunction()

set(data --data ${DATA})
check("a passing scenario" 0 ${data} run ${FIXTURES}/pass.scn "out:pass.scn: every expectation held" "!err:expected")
check("a failed expectation" 1 ${data} run ${FIXTURES}/fail.scn "err:fail.scn:3: expected money == 5, got 3")
check("a script that cannot run" 2 ${data} run ${FIXTURES}/broken.scn "err:broken.scn:2: expected a command, got 'fram'")
check("the worst status of several" 1 ${data} run ${FIXTURES}/pass.scn ${FIXTURES}/fail.scn ${FIXTURES}/pass.scn
      "out:pass.scn: every expectation held" "err:fail.scn:3:")
check("a broken script stops every scenario before it runs" 2 ${data} run ${FIXTURES}/pass.scn ${FIXTURES}/broken.scn
      "!out:playing" "err:broken.scn:2:")
check("a file that is not there" 2 ${data} run ${FIXTURES}/nowhere.scn "err:nowhere.scn: expected a scenario file that can be read")
check("an error line nobody expected" 1 ${data} run ${FIXTURES}/unexpected.scn
      "err:unexpected.scn: an error line that no 'error has' expected: [frame 1, 0.02 s] error: Money_kanchox on 'Canvas/HUD'"
      "err:\n[frame 1, 0.02 s] error: Money_kanchox")
check("--log sends the log to a file" 1 ${data} --log ${WORK}/game.log run ${FIXTURES}/unexpected.scn "!err:\n[frame 1")
file(READ ${WORK}/game.log log)
if(NOT log MATCHES "\\[frame 1, 0.02 s\\] error: Money_kanchox on 'Canvas/HUD' \\(onFrame\\)")
  list(APPEND failures "--log: the file holds '${log}'")
endif()
check("--quiet leaves out the narration" 0 ${data} --quiet run ${FIXTURES}/pass.scn "!out:playing" "!out:give money")
check("--fps sets the frame rate" 0 ${data} --fps 30 run ${FIXTURES}/one_second.scn "out:frame 30, 1.00 s")
check("--fps out of range" 2 ${data} --fps 0 run ${FIXTURES}/pass.scn)
check("--help" 0 --help "out:run")
check("--version" 0 --version "out:0.")
check("an unknown option" 2 --bogus)
check("run without files" 2 run)

# Runs in a fresh temporary folder leave nothing behind; --save-dir keeps the save for the next run.
check("a fresh save folder" 0 ${data} run ${FIXTURES}/pass.scn)
file(GLOB left ${WORK}/tmp/*)
if(left)
  list(APPEND failures "temporary save folders were left behind: ${left}")
endif()
check("--save-dir keeps the save" 0 ${data} --save-dir ${WORK}/save run ${FIXTURES}/pass.scn)
check("--save-dir starts from the kept save" 0 ${data} --save-dir ${WORK}/save run ${FIXTURES}/again.scn)
if(NOT EXISTS ${WORK}/save/save.db)
  list(APPEND failures "--save-dir: no save file in ${WORK}/save")
endif()

# The demo with no arguments but the data folder, quietly: the summary still prints.
check("the demo" 0 ${data} --quiet "out:wallet: money 8200, diamond 4" "out:settings in the save file:")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the command behaves")
