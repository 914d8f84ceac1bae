# The world: it owns the modules and runs the frame.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/world.cpp
)
