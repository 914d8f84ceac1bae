# The scene graph (objects, scene slots, activation, spawning, destruction), the engine's own
# components and the table of their kinds.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/component_class.hpp
  ${CMAKE_CURRENT_LIST_DIR}/system.hpp
  ${CMAKE_CURRENT_LIST_DIR}/component_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/components.hpp
  ${CMAKE_CURRENT_LIST_DIR}/components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_assets.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_graph.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_graph.cpp
)
