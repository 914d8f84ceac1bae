# The service stand-ins of the headless engine: the ads network, the consent service, the Android
# bridge with the application facts, and the dispatcher thread on which the first two call back.
target_sources(cityline_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/service_dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ads_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consent_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/android_standin.cpp
)
