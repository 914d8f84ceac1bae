# The world: it owns the modules and runs the frame.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/world.cpp
)
# GCC guesses that a hook call lands on the base class's empty hook, tests for it and calls the
# game's hook out of line: two more taken jumps per behaviour, a third of the frame at 10,000
# behaviours (frame_bench). The hooks are the game's, never the base's, so the guess is turned off.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/world.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-devirtualize-speculatively>")
