# The engine's own components and the table of their kinds.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/component_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/components.hpp
  ${CMAKE_CURRENT_LIST_DIR}/components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component_kinds.cpp
)
