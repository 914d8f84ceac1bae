# The kits' behaviour classes (the daily-reward calendar, the clock kit, the object-display kit, the
# item selector) and the vehicle kit's stand-in (traffic, the on-foot character, the follow camera,
# and its system; the cars themselves are the dynamics module's).
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/daily_rewards.hpp
  ${CMAKE_CURRENT_LIST_DIR}/register_kits.hpp
  ${CMAKE_CURRENT_LIST_DIR}/daily_rewards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/register_kits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vehicle_kit.hpp
  ${CMAKE_CURRENT_LIST_DIR}/vehicle_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_kinds.hpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_kit.hpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_kit.hpp
  ${CMAKE_CURRENT_LIST_DIR}/display_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_selector.hpp
  ${CMAKE_CURRENT_LIST_DIR}/item_selector.cpp
)
