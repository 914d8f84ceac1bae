# Scene files: reading and checking one JSON file per scene.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene_builder.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_tree.hpp
  ${CMAKE_CURRENT_LIST_DIR}/json_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_loader.hpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_loader.cpp
)
# The reader parses with simdjson; nlohmann explains a refused file.
target_link_libraries(${CITYLINE_MODULE} PUBLIC simdjson::simdjson)
