# What plays with scaled time: clip players and particle effects.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clip_player.hpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_effect.hpp
  ${CMAKE_CURRENT_LIST_DIR}/playing_component.hpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/particle_effect.cpp
)
