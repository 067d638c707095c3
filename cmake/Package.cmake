# The add-on package: VantrelMFD-<version>-<system>.zip laid out as the simulator's own folder, to
# be unpacked into it. The modules install themselves (vantrel_add_module); this adds the marker
# classes, the sample tracks with an empty logs/ folder, the scenarios, the manual and the licence.
# Only the component "addon" goes into the package: the stand-in's own install stays out, and so
# do the stand-in's racer classes (DeltaGlider, Hopper), which would overwrite the simulator's.
# The component is excluded from a plain install, which is the stand-in's (bin/, lib/, share/).
set(addon ${CMAKE_SOURCE_DIR}/addon)
install(FILES ${addon}/Config/Vessels/MERX_Start.cfg ${addon}/Config/Vessels/MERX_CHKPT.cfg
              ${addon}/Config/Vessels/MERX_Finish.cfg
        DESTINATION Config/Vessels COMPONENT addon EXCLUDE_FROM_ALL)
install(DIRECTORY ${addon}/checkpoints/ DESTINATION checkpoints COMPONENT addon EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.chkpt")
install(DIRECTORY DESTINATION checkpoints/logs COMPONENT addon EXCLUDE_FROM_ALL)
install(DIRECTORY ${addon}/Scenarios/ DESTINATION Scenarios COMPONENT addon EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.scn")
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT addon EXCLUDE_FROM_ALL)
# The manual's pictures come from the stand-in: a build against the SDK takes the manual from a
# folder that holds one (the Doc folder of a package made on Linux).
if(NOT TARGET manual)
  set(VANTREL_MANUAL_DIR "" CACHE PATH "A folder with a built VantrelMFD.html and its pictures")
endif()
if(TARGET manual OR EXISTS "${VANTREL_MANUAL_DIR}/VantrelMFD.html")
  install(DIRECTORY ${VANTREL_MANUAL_DIR}/ DESTINATION Doc COMPONENT addon EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME VantrelMFD)
set(CPACK_PACKAGE_VENDOR "The Vantrel MFD developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checkpoint races for the simulator: an MFD mode and marker vessels")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
if(WIN32)
  # win32 or win64, as the simulator's releases are told apart.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-win64")
  else()
    set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-win32")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${VANTREL_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL addon)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

# The package's own tests: unpacked into an empty folder, flown, its manual in a browser.
if(TARGET vantrel_test_support)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
