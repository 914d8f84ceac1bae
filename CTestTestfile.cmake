# `ctest` from the clone's root (`ctest -L wallet`) runs the tests of the debug build, made by
# `cmake --preset debug && cmake --build --preset debug`, or of the build folder named by
# CITYLINE_BUILD_DIR. The presets work from here too: `ctest --preset asan -L wallet`. ctest keeps
# its own notes in Testing/, which git ignores.
if(DEFINED ENV{CITYLINE_BUILD_DIR})
  set(cityline_build "$ENV{CITYLINE_BUILD_DIR}")
else()
  # ctest reads this file in the folder it runs in, the clone's root.
  set(cityline_build "build/debug")
endif()
if(EXISTS "${cityline_build}/CTestTestfile.cmake")
  subdirs("${cityline_build}")
else()
  message(FATAL_ERROR "expected a build with tests in ${cityline_build}, got none: "
                      "run `cmake --preset debug && cmake --build --preset debug -j8` first")
endif()
