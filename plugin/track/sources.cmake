list(APPEND VANTREL_PLUGIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/markers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_loader.cpp
)
# The track reader without the host: what a tool needs to read a track as the plug-in does.
set(VANTREL_TRACK_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/course_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_value_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/track_paths.cpp
)
