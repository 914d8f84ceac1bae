# Trigger physics: the broadphase and the collider world.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.hpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_world.cpp
)
