list(APPEND VANTREL_PLUGIN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contestants_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/race_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vantrel_mfd.cpp
)
