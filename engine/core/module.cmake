# The engine's ground floor: the log, text as messages show it, the simple services (time, input, audio volume, the main-loop queue, random), the bookkeeping view of platform objects and temporary folders.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/access.hpp
  ${CMAKE_CURRENT_LIST_DIR}/log.hpp
  ${CMAKE_CURRENT_LIST_DIR}/regular_file.hpp
  ${CMAKE_CURRENT_LIST_DIR}/services.hpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_text.hpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_folder.hpp
  ${CMAKE_CURRENT_LIST_DIR}/trimmed.hpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp
)
