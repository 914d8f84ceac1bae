# The world: it owns the modules and runs the frame; and the entries of the table of component kinds.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/world.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_kinds.cpp
)
