# Rigid bodies and character controllers on Bullet: the only module that includes Bullet's headers.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dynamics_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamics_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bodies.hpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamics_system.hpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamics_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_sweeps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bullet_convert.hpp
  ${CMAKE_CURRENT_LIST_DIR}/bullet_world.hpp
  ${CMAKE_CURRENT_LIST_DIR}/vehicles.hpp
  ${CMAKE_CURRENT_LIST_DIR}/vehicles.cpp
)
