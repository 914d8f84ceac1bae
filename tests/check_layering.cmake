# The layering of the house, checked over the source tree (by ctest, and as a step of every game
# library's build). What the game's code reads is checked by the build itself, from the compiler's
# record of the headers each file read (tests/check_dependencies.cmake). This check fails when
#  - the platform includes engine code, or the engine or the platform includes a behaviour's header
#    (by its folder or by a relative path up to it),
#  - a module of the engine below the world includes the world's header,
#  - the engine's code (comment lines aside) holds a game name as a string: a class the game
#    registers, or a static field it binds,
#  - a CMake file includes a fragment OPTIONAL, which would drop its sources silently when it is missing.
# Run with -DSOURCE_DIR=<repository root>.
set(game_dirs wallet missions cars menus services world effects game)
set(include_line "^[ \t]*#[ \t]*include[ \t]*[\"<]")
set(bad "")

function(complain file lines)
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  string(REPLACE ";" "\n    " lines "${lines}")
  set(bad "${bad}\n  ${shown}: ${lines}" PARENT_SCOPE)
endfunction()

# Complains of every line of the files that matches the pattern.
function(refuse pattern)
  foreach(f ${ARGN})
    file(STRINGS ${f} lines REGEX "${pattern}")
    if(lines)
      complain(${f} "${lines}")
    endif()
  endforeach()
  set(bad "${bad}" PARENT_SCOPE)
endfunction()

function(source_files out)
  set(globs "")
  foreach(dir ${ARGN})
    list(APPEND globs ${SOURCE_DIR}/${dir}/*.hpp ${SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files ${globs})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

source_files(game_files ${game_dirs})

# The platform reaches no engine code; neither reaches a behaviour.
source_files(platform_files platform)
refuse("${include_line}[^\">]*engine/" ${platform_files})
source_files(engine_files engine)
foreach(dir ${game_dirs})
  refuse("${include_line}([.][.]/)*${dir}/" ${engine_files} ${platform_files})
endforeach()

# The world owns the engine's modules; only the drivers above it (the session, the scenario runner)
# include its header, so no module's include path leads back to the world.
file(GLOB modules RELATIVE ${SOURCE_DIR}/engine LIST_DIRECTORIES true ${SOURCE_DIR}/engine/*)
list(REMOVE_ITEM modules frame session scenario)
foreach(module ${modules})
  if(IS_DIRECTORY ${SOURCE_DIR}/engine/${module})
    source_files(module_files engine/${module})
    refuse("${include_line}[^\">]*frame/world[.]hpp" ${module_files})
  endif()
endforeach()

# The game's names: its registered classes and its bound static fields.
set(names "")
foreach(f ${game_files})
  file(STRINGS ${f} lines REGEX "(add<[^>]*>|staticField)\\(\"[^\"]+\"")
  foreach(line ${lines})
    string(REGEX MATCHALL "(add<[^>]*>|staticField)\\(\"[^\"]+\"" found "${line}")
    foreach(match ${found})
      string(REGEX REPLACE "^.*\\(\"([^\"]+)\"$" "\\1" name "${match}")
      list(APPEND names ${name})
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
if(NOT names)
  list(APPEND bad "\n  the game registers no class: the check of game names in the engine would hold by default")
endif()
foreach(name ${names})
  # Comment lines may show the game's files as examples; code may not name them.
  refuse("^[ \t]*[^ \t/].*\"${name}\"|^[ \t]*/[^/].*\"${name}\"" ${engine_files})
endforeach()

# No fragment is included OPTIONAL.
# Every folder of the tree but the builds: build/, and any folder, at any depth and of any name,
# that holds a CMakeCache.txt (CMake's own files there are no part of the source).
file(GLOB top RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(cmake_files ${SOURCE_DIR}/CMakeLists.txt)
foreach(entry ${top})
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry STREQUAL "build" AND NOT entry MATCHES "^[.]"
     AND NOT EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
    file(GLOB_RECURSE found ${SOURCE_DIR}/${entry}/CMakeLists.txt ${SOURCE_DIR}/${entry}/*.cmake)
    file(GLOB_RECURSE caches ${SOURCE_DIR}/${entry}/CMakeCache.txt)
    foreach(cache ${caches})
      get_filename_component(build_dir ${cache} DIRECTORY)
      list(FILTER found EXCLUDE REGEX "^${build_dir}/")
    endforeach()
    list(APPEND cmake_files ${found})
  endif()
endforeach()
refuse("^[ \t]*include[ \t]*\\([^)#]*[ \t]OPTIONAL[ \t)]" ${cmake_files})

if(bad)
  message(FATAL_ERROR "layering broken:${bad}")
endif()
message(STATUS "layering holds")
