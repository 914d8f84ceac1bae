# Stored settings: SQLite behind platform::Settings, with a writer thread.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/counting_vfs.hpp
  ${CMAKE_CURRENT_LIST_DIR}/save_store.hpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_settings.hpp
  ${CMAKE_CURRENT_LIST_DIR}/counting_vfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_settings.cpp
)
