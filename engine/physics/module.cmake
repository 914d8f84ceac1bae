# Trigger physics: the broadphase and the collider world.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/physics_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_system.hpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.hpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_world.cpp
)
