# The world: it owns the modules and runs the frame; the guard around the game's code; what the
# scene graph's changes mean for behaviours and systems (the lifecycle); the hook passes.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/guard.hpp
  ${CMAKE_CURRENT_LIST_DIR}/guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.hpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/world.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hook_pass.hpp
  ${CMAKE_CURRENT_LIST_DIR}/hook_pass.cpp
)
# The hook passes cost the virtual call and little more (frame_bench: 10,000 behaviours within
# about 1.01x a bare loop of virtual calls) only when GCC is kept from two things it does by default:
# guessing that a hook is the base class's empty one (a test, then the game's hook called out of
# line: two more taken jumps per behaviour, 1.35x), and placing the loop across a 64-byte line of
# code (1.18x).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/hook_pass.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-devirtualize-speculatively>;$<$<CXX_COMPILER_ID:GNU>:-falign-loops=64>")
