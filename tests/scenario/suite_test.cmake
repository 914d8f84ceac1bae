# `cityline run` over suites, as CI systems and QA runners drive it: folders, standard input, -e
# lines, --filter, -j, the closing summary, --junit (read back by a real XML parser), colour, and
# the command's messages in its own style.
# Run with -DCITYLINE=<the command> -DDATA=<repo root> -DSUITE=<tests/scenario/suite>
#          -DFIXTURES=<tests/scenario/fixtures> -DPYTHON=<python3> -DWORK=<scratch folder>.

cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp)
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

# Reads a JUnit report with the parser; `verdicts` gets its "NAME VERDICT" lines.
function(read_junit what report)
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/junit_check.py ${report}
                  RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(APPEND failures "${what}: the JUnit report does not hold: ${err}")
  endif()
  set(verdicts "${lines}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(data --data ${DATA})
set(one ${SUITE}/a/one.scn)
set(two ${SUITE}/a/deeper/two.scn)
set(fails ${SUITE}/b/fails.scn)

# A folder is its .scn files at any depth, in name order; other files in it are left alone.
check("a folder" 0 ${data} run ${SUITE}/a "out:playing ${two}" "out:playing ${one}" "out:2 passed, 0 failed" "!out:notes.txt")
string(FIND "${last_out}" "playing ${two}" at_two)
string(FIND "${last_out}" "playing ${one}" at_one)
if(NOT at_two LESS at_one)
  list(APPEND failures "a folder: its files did not play in name order (a/deeper/two.scn before a/one.scn)")
endif()
check("folders and files, the worst status" 1 ${data} --quiet run ${SUITE} ${one} "out:3 passed, 1 failed\n" "err:fails.scn:3: expected money == 5, got 3")
check("one file gives no summary" 0 ${data} --quiet run ${one} "!out:passed")
check("a script that cannot run is counted; nothing plays" 2 ${data} --quiet run ${one} ${FIXTURES}/broken.scn
      "out:0 passed, 1 failed, 1 not run\n" "err:broken.scn:2: expected a command, got 'fram' (did you mean `frames`?)")

# Standard input and -e lines.
file(WRITE ${WORK}/stdin.scn "start\ngive money 2\nexpect money == 2\n")
check("- reads standard input" 0 ${data} run - "in:${WORK}/stdin.scn" "out:playing stdin" "out:stdin: every expectation held")
check("- fails with its own line" 1 ${data} --quiet run - "in:${FIXTURES}/fail.scn" "err:stdin:3: expected money == 5, got 3")
check("- twice" 2 ${data} run - - "in:${WORK}/stdin.scn" "err:stdin: expected a scenario file, got standard input a second time")
check("-e plays ten seconds without a file" 0 ${data} run -e "start ToCity" -e "frames 600" "out:frame 600, 10.00 s")
check("-e lines are one script, numbered by -e" 1 ${data} --quiet run -e start -e "give money 1" -e "expect money == 2"
      "err:-e:3: expected money == 2, got 1")
check("-e beside files" 0 ${data} --quiet run ${one} -e start "out:2 passed, 0 failed")
check("-e with a wrong word" 2 ${data} run -e start -e "wait-untl money == 0" "err:-e:2: expected a command, got 'wait-untl' (did you mean `wait-until`?)")

# --filter picks files by a shell pattern matching some part of their path.
foreach(row "one.scn|1 passed, 0 failed|playing ${one}"
            "deeper/|1 passed, 0 failed|playing ${two}"
            "[ot][nw][eo]|2 passed, 0 failed|playing ${one}"
            "a/*.scn|2 passed, 0 failed|playing ${two}")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 pattern)
  list(GET row 1 said)
  list(GET row 2 played)
  check("--filter ${pattern}" 0 ${data} run --filter "${pattern}" ${SUITE} ${FIXTURES}/pass.scn "out:${played}" "!out:fails.scn")
endforeach()
check("--filter, the summary of what it picked" 0 ${data} --quiet run --filter a/ ${SUITE} ${one} "out:3 passed, 0 failed\n")
check("--filter leaves -e lines alone" 0 ${data} --quiet run --filter deeper ${SUITE} -e start "out:2 passed, 0 failed\n")
check("--filter that picks nothing" 2 ${data} run --filter nothing-like-it ${SUITE}
      "err:--filter: expected a pattern that picks a file, got 'nothing-like-it', which picks none of 3")

# -j: worker processes, output in file order, the same summary and status.
check("-j 4" 1 ${data} run -j 4 ${SUITE} ${one} "out:3 passed, 1 failed" "err:fails.scn:3: expected money == 5, got 3")
string(FIND "${last_out}" "playing ${two}" at_two)
string(FIND "${last_out}" "playing ${one}" at_one)
string(FIND "${last_out}" "playing ${fails}" at_fails)
if(NOT (at_two GREATER -1 AND at_two LESS at_one AND at_one LESS at_fails))
  list(APPEND failures "-j 4: the narration is not in file order:\n${last_out}")
endif()
check("-j with --log keeps the log in file order" 0 ${data} --log ${WORK}/workers.log run -j 3 -e start -e "frames 2" ${SUITE}/a)
file(READ ${WORK}/workers.log log)
if(NOT log MATCHES "Loading the rewarded ad")
  list(APPEND failures "-j --log: the log file holds '${log}'")
endif()
foreach(row "0|'0'" "257|'257'" "many|'many'" "-2|'-2'")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 count)
  list(GET row 1 shown)
  check("-j ${count}" 2 ${data} run -j ${count} ${one} "err:-j: expected a number of worker processes from 1 to 256, got ${shown}")
endforeach()
# With no file descriptor to spare for a worker's socket or pipe, no worker starts: the files could
# not be run (exit 2), and nothing claims a signal stopped them.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp XDG_CACHE_HOME=${WORK}/cache ${PYTHON} -c
                  "import os, resource, sys; os.closerange(3, 4096); resource.setrlimit(resource.RLIMIT_NOFILE, (6, 6)); os.execv(sys.argv[1], sys.argv[1:])"
                  ${CITYLINE} ${data} run -j 2 ${one} ${two}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT out MATCHES "0 passed, 2 failed" OR NOT err MATCHES "expected a worker process" OR err MATCHES "interrupted")
  list(APPEND failures "-j with no worker started: exit status ${status}\n  stdout: ${out}\n  stderr: ${err}")
endif()
check("-j with --save-dir" 2 ${data} --save-dir ${WORK}/shared run -j 2 ${one} ${two}
      "err:-j: expected 1 with --save-dir, as the scenarios would share one save folder, got '2'")

# --junit: a test case per file, checked by a parser; its verdicts are those of the runs.
check("--junit" 2 ${data} --quiet run --junit ${WORK}/report.xml ${SUITE} ${FIXTURES}/broken.scn)
read_junit("--junit of a script that cannot run" ${WORK}/report.xml)
set(wanted "${SUITE}/a/deeper/two.scn skipped\n${SUITE}/a/one.scn skipped\n${SUITE}/b/fails.scn skipped\n${FIXTURES}/broken.scn error\n")
if(NOT verdicts STREQUAL wanted)
  list(APPEND failures "--junit, a broken script among them: the verdicts are\n${verdicts}")
endif()
check("--junit, played" 1 ${data} --quiet run --junit ${WORK}/played.xml ${SUITE})
read_junit("--junit, played" ${WORK}/played.xml)
if(NOT verdicts STREQUAL "${SUITE}/a/deeper/two.scn passed\n${SUITE}/a/one.scn passed\n${SUITE}/b/fails.scn failed\n")
  list(APPEND failures "--junit, played: the verdicts are\n${verdicts}")
endif()
file(READ ${WORK}/played.xml report)
if(NOT report MATCHES "<failure message=\"[^\"]*fails.scn:3: expected money == 5, got 3\"")
  list(APPEND failures "--junit: the failure does not say FILE:LINE: ${report}")
endif()
check("--junit into a folder" 2 ${data} run --junit ${WORK} ${one} "err:--junit: expected a file that can be written, got '${WORK}', which is a folder")

# The project's own scenarios, eight workers against one: the same verdict for every file.
check("-j 1 over the project's scenarios" 0 ${data} --quiet run -j 1 --junit ${WORK}/serial.xml ${DATA}/tests/scenarios)
read_junit("-j 1" ${WORK}/serial.xml)
set(serial "${verdicts}")
check("-j 8 over the project's scenarios" 0 ${data} --quiet run -j 8 --junit ${WORK}/parallel.xml ${DATA}/tests/scenarios)
read_junit("-j 8" ${WORK}/parallel.xml)
if(NOT verdicts STREQUAL serial OR NOT serial MATCHES "wallet/pickups.scn passed")
  list(APPEND failures "-j 8 and -j 1 differ:\n${verdicts}\nagainst\n${serial}")
endif()

# Colour: never when piped, unless asked; NO_COLOR and --color never on a terminal.
check("no colour through a pipe" 1 ${data} run ${one} ${fails} "!out:<ESC>" "!err:<ESC>")
check("--color always" 1 ${data} --color always run ${one} ${fails}
      "out:<ESC>32mok<ESC>0m" "out:<ESC>32m: every expectation held" "err:<ESC>31m${fails}:3: expected money == 5"
      "out:<ESC>31m1 passed, 1 failed<ESC>0m")
check("--color always, a script that cannot run is bold" 2 ${data} --color always run ${FIXTURES}/broken.scn "err:<ESC>1m")
check("--color wrong" 2 ${data} --color blue run ${one} "err:--color: expected auto, always or never, got 'blue'")
find_program(SCRIPT script)
if(SCRIPT)
  # `script` gives the command a terminal.
  foreach(row "|1" "NO_COLOR=1|0" "|0|--color never")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 variable)
    list(GET row 1 coloured)
    list(LENGTH row length)
    set(option "")
    if(length GREATER 2)
      list(GET row 2 option)
    endif()
    string(REPLACE ";" " " line "${CITYLINE} ${data} ${option} run ${one}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${variable} TERM=xterm ${SCRIPT} -qec "${line}" /dev/null
                    OUTPUT_VARIABLE out RESULT_VARIABLE status)
    string(FIND "${out}" "${esc}[32m" at)
    if((coloured AND at EQUAL -1) OR (NOT coloured AND NOT at EQUAL -1))
      list(APPEND failures "a terminal with '${variable}' '${option}': colour ${at}, expected ${coloured}:\n${out}")
    endif()
  endforeach()
endif()

# The command's own messages, not CLI11's. (& stands for a semicolon, @ between arguments.)
foreach(row "--bogus|cityline: expected an option or a command (run, words), got '--bogus'& see `cityline --help`"
            "stray|cityline: expected an option or a command (run, words), got 'stray'& see `cityline --help`"
            "--fps|--fps: expected a value (N), got none& see `cityline --help`"
            "--fps@30@--fps@60|--fps: expected one value, got 2 (given more than once?)& see `cityline --help`"
            "run|run: expected a scenario file, a folder, - or -e LINE, got none& see `cityline run --help`")
  string(FIND "${row}" "|" bar)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 said)
  string(SUBSTRING "${row}" 0 ${bar} row)
  string(REPLACE "@" ";" row "${row}")
  check("the message for '${row}'" 2 ${row} "err:${said}\n" "!err:The following" "!err:At Most" "!err:required")
endforeach()
check("--version" 0 --version "out:cityline 0.1.0\n")
check("--help says cityline and names 143" 0 --help "out:Usage: cityline " "out:143" "!out:app/cityline")
check("words lists every word with its help" 0 words "out:  wait-until    wait-until CONDITION [max SECONDS]: "
      "out:  setting       setting KEY = VALUE" "out:  count         count NAME OP N" "out:  money OP N")

# An unusable save folder is refused before anything runs.
check("--save-dir under /proc" 2 ${data} --save-dir /proc/cityline-save run ${one}
      "err:--save-dir: expected a folder that can be made, got '/proc/cityline-save'" "!out:playing")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the suite runner behaves")
