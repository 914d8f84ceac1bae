# The scheduler: start-up hooks waiting for their turn, delayed calls, routines and delayed destroys.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.cpp
)
