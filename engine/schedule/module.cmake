# The scheduler: start-up hooks waiting for their turn, delayed calls, routines and delayed destroys.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.cpp
)
