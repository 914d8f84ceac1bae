# The `cityline` command from the outside: exit statuses, options, and where each output goes.
# Run with -DCITYLINE=<the command> -DDATA=<repo root> -DFIXTURES=<scripts> -DWORK=<scratch folder>.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp)
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

set(data --data ${DATA})
check("a passing scenario" 0 ${data} run ${FIXTURES}/pass.scn "out:pass.scn: every expectation held" "!err:expected")
check("a failed expectation" 1 ${data} run ${FIXTURES}/fail.scn "err:fail.scn:3: expected money == 5, got 3")
check("a script that cannot run" 2 ${data} run ${FIXTURES}/broken.scn "err:broken.scn:2: expected a command, got 'fram'")
check("the worst status of several" 1 ${data} run ${FIXTURES}/pass.scn ${FIXTURES}/fail.scn ${FIXTURES}/pass.scn
      "out:pass.scn: every expectation held" "err:fail.scn:3:")
check("a broken script stops every scenario before it runs" 2 ${data} run ${FIXTURES}/pass.scn ${FIXTURES}/broken.scn
      "!out:playing" "err:broken.scn:2:")

# Files that are no scenario, each refused in one line that says why.
file(WRITE ${WORK}/empty.scn "")
file(WRITE ${WORK}/blank.scn "\n   \n\t\n# only a comment\n")
file(MAKE_DIRECTORY ${WORK}/folder.scn)
check("a file that is not there" 2 ${data} run ${FIXTURES}/nowhere.scn "err:nowhere.scn: expected a scenario file, got no such file")
check("a folder without scenarios" 2 ${data} run ${WORK}/folder.scn "err:folder.scn: expected a scenario file, got a folder that holds no .scn file")
check("an empty file" 2 ${data} run ${WORK}/empty.scn "err:empty.scn: expected a command, got none: the file holds no command")
check("a file of blank lines and comments" 2 ${data} run ${WORK}/blank.scn "err:blank.scn: expected a command, got none: the file holds no command")
# Not text: a terminal escape, and a Latin-1 letter that is no UTF-8; UTF-8 itself is text.
string(ASCII 27 escape)
string(ASCII 233 latin1)
file(WRITE ${WORK}/escape.scn "start\n${escape}[31m\n")
file(WRITE ${WORK}/latin1.scn "say caf${latin1}\n")
file(WRITE ${WORK}/utf8.scn "say café\n")
check("a file with a control byte, in one line" 2 ${data} run ${WORK}/escape.scn
      "err:escape.scn: expected a scenario file, got binary data (a control byte 0x1b at byte 6)\n")
check("a file that is not UTF-8" 2 ${data} run ${WORK}/latin1.scn
      "err:latin1.scn: expected a scenario file, got binary data (a byte 0xe9 that is not UTF-8 at byte 7)\n")
check("a file in UTF-8" 0 ${data} run ${WORK}/utf8.scn "out:café")
check("a device that never ends" 2 ${data} run /dev/zero "err:/dev/zero: expected a scenario file, got a device, not a regular file")
# Unreadable for whoever runs it; as root every file is readable, so the command then runs as nobody.
file(WRITE ${WORK}/locked/locked.scn "start\n")
file(CHMOD ${WORK}/locked/locked.scn PERMISSIONS OWNER_WRITE)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(as_user setpriv --reuid=65534 --regid=65534 --clear-groups)
endif()
check("an unreadable file" 2 ${data} run ${WORK}/locked/locked.scn "err:locked.scn: expected a scenario file, got permission denied")
file(CHMOD ${WORK}/locked PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
check("a save folder that cannot be written" 2 ${data} --save-dir ${WORK}/locked/save run ${FIXTURES}/pass.scn
      "err:--save-dir: expected a folder that can be written, got '${WORK}/locked/save': permission denied (it would be made in '${WORK}/locked')")
set(as_user "")

# Repeated errors are capped: the first twenty lines, then how many more.
string(REPEAT "fram 1\n" 500 many)
file(WRITE ${WORK}/many.scn "${many}")
file(WRITE ${WORK}/errors.scn "start\nset Canvas/HUD Money_kanchox.VoskiTxt none\nframes 100\n")
check("an error line a frame, nobody expecting it" 1 ${data} --quiet run ${WORK}/errors.scn
      "err:errors.scn:3: an error line that no 'error has' expected: [frame 20, 0.33 s]" "!err:[frame 21,"
      "err:errors.scn: ... and 80 more\n")
check("five hundred malformed lines" 2 ${data} run ${WORK}/many.scn "err:many.scn:20: expected a command" "!err:many.scn:21:"
      "err:many.scn: ... and 480 more\n")

check("an error line nobody expected" 1 ${data} run ${FIXTURES}/unexpected.scn
      "err:unexpected.scn:4: an error line that no 'error has' expected: [frame 1, 0.02 s] error: Money_kanchox on 'Canvas/HUD'"
      "err:\n[frame 1, 0.02 s] error: Money_kanchox")
check("--log sends the log to a file" 1 ${data} --log ${WORK}/game.log run ${FIXTURES}/unexpected.scn "!err:\n[frame 1")
file(READ ${WORK}/game.log log)
if(NOT log MATCHES "\\[frame 1, 0.02 s\\] error: Money_kanchox on 'Canvas/HUD' \\(onFrame\\)")
  list(APPEND failures "--log: the file holds '${log}'")
endif()
check("--quiet leaves out the narration and the log" 0 ${data} --quiet run ${FIXTURES}/pass.scn "!out:playing" "!out:give money" "!err:[frame")
check("without --quiet the log goes to standard error" 0 ${data} run ${FIXTURES}/pass.scn "err:[frame 1, 0.02 s]")

# --log opens its file only once the scripts can run, and says why when it cannot write there.
file(WRITE ${WORK}/kept.log "the last run's log\n")
check("--log and a script that cannot run" 2 ${data} --log ${WORK}/kept.log run ${FIXTURES}/broken.scn "err:broken.scn:2:")
file(READ ${WORK}/kept.log kept)
if(NOT kept STREQUAL "the last run's log\n")
  list(APPEND failures "--log emptied its file though nothing ran: '${kept}'")
endif()
check("--log into a folder" 2 ${data} --log ${WORK} run ${FIXTURES}/pass.scn "err:--log: expected a file that can be written, got '${WORK}', which is a folder")
check("--log into a folder that is not there" 2 ${data} --log ${WORK}/nowhere/game.log run ${FIXTURES}/pass.scn
      "err:--log: expected a file that can be written, got '${WORK}/nowhere/game.log': no such file or directory")
# An option given an empty value is refused. (A list drops an empty argument, so these are run by hand.)
foreach(option --log --save-dir)
  execute_process(COMMAND ${CITYLINE} ${data} ${option} "" run ${FIXTURES}/pass.scn RESULT_VARIABLE status ERROR_VARIABLE err)
  if(option STREQUAL "--log")
    set(wanted "--log: expected a file name, got ''\n")
  else()
    set(wanted "--save-dir: expected a folder, got ''\n")
  endif()
  if(NOT status EQUAL 2 OR NOT err STREQUAL wanted)
    list(APPEND failures "${option} '': exit status ${status}, stderr '${err}'")
  endif()
endforeach()
check("--fps sets the frame rate" 0 ${data} --fps 30 run ${FIXTURES}/one_second.scn "out:frame 30, 1.00 s")

# Options are checked before anything runs, by the rules of the script words, one line each.
file(WRITE ${WORK}/a_file "")
check("--fps out of range" 2 ${data} --fps 0 run ${FIXTURES}/pass.scn "err:--fps: expected a frame rate from 1 to 1000, got '0'")
check("--fps and --seed both wrong" 2 ${data} --fps abc --seed -1 run ${FIXTURES}/pass.scn
      "err:--fps: expected a frame rate from 1 to 1000, got 'abc'\n--seed: expected a seed (a whole number from 0 to 18446744073709551615), got '-1'\n"
      "!out:playing")
check("--seed beyond 64 bits" 2 ${data} --seed 18446744073709551616 run ${FIXTURES}/pass.scn
      "err:--seed: expected a seed (a whole number from 0 to 18446744073709551615), got '18446744073709551616'")
check("--seed at 64 bits" 0 ${data} --seed 18446744073709551615 run ${FIXTURES}/pass.scn)
check("--save-dir naming a file" 2 ${data} --save-dir ${WORK}/a_file run ${FIXTURES}/pass.scn
      "err:--save-dir: expected a folder, got '${WORK}/a_file', which is a file" "!out:playing")
check("--save-dir under a file" 2 ${data} --save-dir ${WORK}/a_file/save run ${FIXTURES}/pass.scn
      "err:--save-dir: expected a folder that can be made, got '${WORK}/a_file/save': '${WORK}/a_file' is a file")
check("--save-dir refused makes nothing" 2 ${data} --fps 0 --save-dir ${WORK}/not_made run ${FIXTURES}/pass.scn)
if(EXISTS ${WORK}/not_made)
  list(APPEND failures "a refused command line made its save folder")
endif()
# A save folder that is not there yet is made by the run.
check("--save-dir made by the run" 0 ${data} --save-dir ${WORK}/made/save run ${FIXTURES}/pass.scn)
if(NOT EXISTS ${WORK}/made/save/save.db)
  list(APPEND failures "--save-dir: the run made no save file in ${WORK}/made/save")
endif()
check("--data without scenes" 2 --data ${WORK}/tmp run ${FIXTURES}/pass.scn "err:--data: expected a folder holding scenes/, got '${WORK}/tmp', which has no scenes/")
check("--help" 0 --help "out:run")
check("run --help lists the options of the command" 0 run --help "out:FILE" "out:--save-dir DIR" "out:--quiet" "out:--seed N")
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

# Files that would block or never end, refused at once: a FIFO with no writer, a folder of scenes
# whose name holds a line break (the message stays on one line).
execute_process(COMMAND mkfifo ${WORK}/pipe.scn RESULT_VARIABLE made_fifo)
if(made_fifo EQUAL 0)
  check("a FIFO" 2 ${data} run ${WORK}/pipe.scn "err:pipe.scn: expected a scenario file, got a FIFO (a named pipe), not a regular file")
endif()
file(WRITE "${WORK}/line\nbreak.scn" "fram 1\n")
check("a file name with a line break" 2 ${data} run "${WORK}/line\nbreak.scn" "err:line\\x0Abreak.scn:1: expected a command, got 'fram'")
# Output and a log that cannot be written are said, and the status says the run did not do its job.
file(WRITE ${WORK}/print.scn "start\nprint wallet\n")
file(WRITE ${WORK}/talk.scn "start\nframes 200\nsay hello\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${CITYLINE} ${data} --quiet run ${WORK}/print.scn
                RESULT_VARIABLE status OUTPUT_FILE /dev/full ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "cityline: the output could not be written: No space left on device")
  list(APPEND failures "print output to a full disk: exit status ${status}, expected 2\n  stderr: ${err}")
endif()
check("a log on a full disk" 2 ${data} --log /dev/full run ${WORK}/talk.scn "err:cityline: the log file '/dev/full' could not be written: No space left on device")

# The demo with no arguments but the data folder, quietly: the summary still prints.
check("the demo" 0 ${data} --quiet "out:wallet: money 1000, diamond 3, car1 0, car2 1" "out:settings in the save file:")

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the command behaves")
