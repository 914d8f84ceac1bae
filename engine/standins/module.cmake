# The service stand-ins: the ads network, the consent service, the Android bridge with the
# application facts, the links, the device clock, and the dispatcher thread they call back on.
target_sources(${CITYLINE_MODULE} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/standins.hpp
  ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timed_standin.hpp
  ${CMAKE_CURRENT_LIST_DIR}/ads_standin.hpp
  ${CMAKE_CURRENT_LIST_DIR}/android_standin.hpp
  ${CMAKE_CURRENT_LIST_DIR}/consent_standin.hpp
  ${CMAKE_CURRENT_LIST_DIR}/device_clock.hpp
  ${CMAKE_CURRENT_LIST_DIR}/links_standin.hpp
  ${CMAKE_CURRENT_LIST_DIR}/service_dispatcher.hpp
  ${CMAKE_CURRENT_LIST_DIR}/service_dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ads_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consent_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/android_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/links_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_clock.cpp
)
