# The scenario runner: the language of scenario scripts and its interpreter over engine::Session.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/player_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/designer_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runner.cpp
)
