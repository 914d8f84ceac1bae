# Cameras and the headless screen.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/camera.hpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
)
