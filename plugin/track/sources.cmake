list(APPEND VANTREL_PLUGIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/key_value_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_loader.cpp
)
