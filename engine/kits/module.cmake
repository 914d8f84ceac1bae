# The kits' behaviour classes (the daily-reward calendar).
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/daily_rewards.hpp
  ${CMAKE_CURRENT_LIST_DIR}/register_kits.hpp
  ${CMAKE_CURRENT_LIST_DIR}/daily_rewards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/register_kits.cpp
)
