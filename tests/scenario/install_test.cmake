# `cmake --install BUILD --prefix PREFIX` installs `cityline`, which then plays the demo from there.
# Run with -DBUILD=<build folder> -DPREFIX=<scratch prefix>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/bin/cityline)
  message(FATAL_ERROR "the install step left no ${PREFIX}/bin/cityline (status ${status})")
endif()
execute_process(COMMAND ${PREFIX}/bin/cityline --quiet WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "wallet: money 1000, diamond 3, car1 0, car2 1")
  message(FATAL_ERROR "the installed command did not play the demo: status ${status}, output '${out}'")
endif()
