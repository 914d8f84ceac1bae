# Play sessions: a fresh game in a save folder, driven frame by frame.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/session.hpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
)
