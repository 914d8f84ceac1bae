# What plays with scaled time: clip players and particle effects.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/animation_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/animation_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/animator.hpp
  ${CMAKE_CURRENT_LIST_DIR}/animator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/players.hpp
  ${CMAKE_CURRENT_LIST_DIR}/players.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_source.hpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_player.hpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_effect.hpp
  ${CMAKE_CURRENT_LIST_DIR}/playing_component.hpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_effect.cpp
)
