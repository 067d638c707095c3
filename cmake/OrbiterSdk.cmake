# The two modules alone: built against the simulator's SDK folder ORBITER_SDK_DIR (include/, and
# lib/ with Orbiter.lib and Orbitersdk.lib) with the add-on's install rules and package, or with
# VANTREL_OBJECTS_ONLY their sources only compiled, against the SDK or against host/.
if(ORBITER_SDK_DIR)
  get_filename_component(ORBITER_SDK_DIR "${ORBITER_SDK_DIR}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  if(NOT EXISTS "${ORBITER_SDK_DIR}/include/Orbitersdk.h")
    message(FATAL_ERROR "ORBITER_SDK_DIR=${ORBITER_SDK_DIR} holds no include/Orbitersdk.h: "
                        "name the simulator's Orbitersdk folder")
  endif()
  if(NOT VANTREL_OBJECTS_ONLY)
    foreach(lib Orbiter.lib Orbitersdk.lib)
      if(NOT EXISTS "${ORBITER_SDK_DIR}/lib/${lib}")
        message(FATAL_ERROR "ORBITER_SDK_DIR=${ORBITER_SDK_DIR} holds no lib/${lib}")
      endif()
    endforeach()
  endif()
  message(STATUS "Building the modules against the simulator's SDK in ${ORBITER_SDK_DIR}")
endif()

set(VANTREL_ROOT_DIR "${CMAKE_BINARY_DIR}/root")
add_subdirectory(host)
add_subdirectory(plugin)
add_subdirectory(vessel)
if(NOT VANTREL_OBJECTS_ONLY)
  include(cmake/Package.cmake)
endif()
