# The packages, made by CPack as ZIP files in <build>/package:
#  - the add-on (component "addon"), laid out as the simulator's own folder to be unpacked into it:
#    VantrelMFD-<version>-win64.zip and -win32.zip from the builds against the simulator's SDK with
#    Visual Studio, VantrelMFD-<version>-Linux-stand-in.zip from the Linux build, whose modules are
#    .so files for the stand-in (the simulator loads DLLs);
#  - from the Windows build of the stand-in (mingw-w64, cmake/MingwUcrt.cmake),
#    vantrel-sim-<version>-win64.zip: vantrel-sim.exe with its simulator folder, for track
#    authors on Windows, in a folder of its own.
# The modules install themselves (vantrel_add_module); this adds the add-on's marker classes, the
# sample tracks with an empty logs/ folder, the scenarios, the manual and the licence. The
# stand-in's racer classes (DeltaGlider, ShuttlePB) stay out of the add-on: they would overwrite
# the simulator's own. So does every file at the top of the folder: the licence lies in
# Doc/VantrelMFD/, since the simulator's folder has a LICENSE of its own.
# The add-on component is excluded from a plain install, which is the stand-in's (bin/, lib/, share/).
set(addon ${CMAKE_SOURCE_DIR}/addon)
install(FILES ${addon}/Config/Vessels/MERX_Start.cfg ${addon}/Config/Vessels/MERX_CHKPT.cfg
              ${addon}/Config/Vessels/MERX_Finish.cfg
        DESTINATION Config/Vessels COMPONENT addon EXCLUDE_FROM_ALL)
install(DIRECTORY ${addon}/checkpoints/ DESTINATION checkpoints COMPONENT addon EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.chkpt")
install(DIRECTORY DESTINATION checkpoints/logs COMPONENT addon EXCLUDE_FROM_ALL)
install(DIRECTORY ${addon}/Scenarios/ DESTINATION Scenarios COMPONENT addon EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.scn")
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION Doc/VantrelMFD COMPONENT addon EXCLUDE_FROM_ALL)
# The manual's pictures come from the stand-in: a build against the SDK takes the manual from a
# folder that holds one (the Doc folder of a package made on Linux).
if(NOT TARGET manual)
  set(VANTREL_MANUAL_DIR "" CACHE PATH "A folder with a built VantrelMFD.html and its pictures")
endif()
if(TARGET manual OR EXISTS "${VANTREL_MANUAL_DIR}/VantrelMFD.html")
  install(DIRECTORY ${VANTREL_MANUAL_DIR}/ DESTINATION Doc COMPONENT addon EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_VENDOR "The Vantrel MFD developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
# Packaged programs and modules lose their symbols and debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_VERBATIM_VARIABLES ON)
if(MINGW AND NOT ORBITER_SDK_DIR)
  set(CPACK_PACKAGE_NAME vantrel-sim)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "vantrel-sim for Windows: the stand-in simulator that flies, checks and reports Vantrel MFD races")
  set(VANTREL_PACKAGE_FILE_NAME "vantrel-sim-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Whatever the stand-in installs; the add-on's layout is the simulator's, not this one.
  get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL addon import_libraries)
else()
  set(CPACK_PACKAGE_NAME VantrelMFD)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENTS_ALL addon)
  if(WIN32)
    # win32 or win64, as the simulator's releases are told apart.
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checkpoint races for the simulator: an MFD mode and marker vessels")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-win64")
    else()
      set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-win32")
    endif()
  else()
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "The Vantrel MFD add-on for the stand-in vantrel-sim on ${CMAKE_SYSTEM_NAME}: its modules are shared "
        "libraries of this system, which the simulator cannot load")
    set(VANTREL_PACKAGE_FILE_NAME "VantrelMFD-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-stand-in")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${VANTREL_PACKAGE_FILE_NAME})
include(CPack)

# The package's own tests: unpacked into an empty folder, flown, its manual in a browser.
if(TARGET vantrel_test_support)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()
