# Checks a library's build against the headers its files read, as the compiler recorded them in
# its dependency files (`-MD`, next to each object file): every header must lie outside the source
# tree (the system's and the packages'), or under one of the ALLOWED folders ("|"-separated, each
# a folder's absolute path). A header reached by any spelling (a relative path, a macro, a line
# splice) is recorded by where the compiler found it, so none slips past.
# Run with -DOBJECTS=<the target's object folder> -DSOURCE_DIR=<repository root>
#          -DALLOWED=<folder>|<folder>... -DTARGET=<name>, as a step before the library is linked.
string(REPLACE "|" ";" allowed "${ALLOWED}")
file(GLOB_RECURSE depfiles "${OBJECTS}/*.o.d")
if(NOT depfiles)
  message(FATAL_ERROR "${TARGET}: the compiler left no dependency files in ${OBJECTS}; the check cannot hold")
endif()
set(bad "")
foreach(depfile ${depfiles})
  file(READ ${depfile} text)
  # "object: source header header \<newline> header ...": the rule's target and prerequisites.
  string(REPLACE "\\\n" " " text "${text}")
  string(REGEX REPLACE "^[^:]*:[ \t]*" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" ";" deps "${text}")
  set(source "")
  foreach(dep ${deps})
    if(dep STREQUAL "" OR dep MATCHES ":$")
      continue()
    endif()
    cmake_path(NORMAL_PATH dep OUTPUT_VARIABLE path)
    # The file compiled is the first source among the prerequisites (a sanitizer's ignore list
    # may come before it).
    if(NOT source AND path MATCHES "[.](cpp|cc|cxx)$")
      set(source ${path})
      continue()
    endif()
    cmake_path(IS_PREFIX SOURCE_DIR ${path} NORMALIZE in_tree)
    if(NOT in_tree)
      continue()
    endif()
    set(ok FALSE)
    foreach(folder ${allowed})
      cmake_path(IS_PREFIX folder ${path} NORMALIZE inside)
      if(inside)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      file(RELATIVE_PATH shown_source ${SOURCE_DIR} "${source}")
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
      string(APPEND bad "\n  ${shown_source} reads ${shown}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "layering broken: ${TARGET} reads headers it may not:${bad}")
endif()
