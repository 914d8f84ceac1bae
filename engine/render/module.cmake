# Cameras, renderers and their materials, shaders, projectors, point lights and the headless screen.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cameras.hpp
  ${CMAKE_CURRENT_LIST_DIR}/cameras.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/render_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.hpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.hpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shaders.hpp
  ${CMAKE_CURRENT_LIST_DIR}/shaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectors.hpp
  ${CMAKE_CURRENT_LIST_DIR}/projectors.cpp
)
