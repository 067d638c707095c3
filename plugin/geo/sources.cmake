list(APPEND VANTREL_PLUGIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/geodesy.cpp
)
# The sphere's geometry makes no host call either: tools measure courses with it.
list(APPEND VANTREL_TRACK_READER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sphere.cpp
)
