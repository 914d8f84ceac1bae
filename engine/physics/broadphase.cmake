# Broadphase of the trigger physics (depends on glm only).
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.hpp
  ${CMAKE_CURRENT_LIST_DIR}/broadphase.cpp)
target_link_libraries(cityline_engine PUBLIC glm::glm)
