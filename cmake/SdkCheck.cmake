# The check that the modules build for the simulator: every source of plugin/ and vessel/ compiled
# by clang for 64-bit Windows against the simulator's SDK headers, warnings as errors, and again
# against host/, then the table of the simulator calls (cmake/SdkSymbols.cmake). The SDK folder is
# the environment's ORBITER_SDK_DIR, else shared/orbitersdk beside the source folder or above it.
set(sdk_dir "$ENV{ORBITER_SDK_DIR}")
if(NOT sdk_dir)
  set(dir ${CMAKE_SOURCE_DIR})
  foreach(up RANGE 3)
    get_filename_component(dir ${dir} DIRECTORY)
    if(EXISTS ${dir}/shared/orbitersdk/include/Orbitersdk.h)
      set(sdk_dir ${dir}/shared/orbitersdk)
      break()
    endif()
  endforeach()
endif()
set(VANTREL_SDK_CHECK_DIR "${sdk_dir}")

set(triple x86_64-w64-mingw32)
find_program(VANTREL_CHECK_CLANGXX clang++)
find_program(VANTREL_CHECK_MINGW_GXX NAMES ${triple}-g++-posix ${triple}-g++)
find_program(VANTREL_CHECK_NM NAMES ${triple}-nm llvm-nm)
find_program(VANTREL_CHECK_CXXFILT NAMES c++filt llvm-cxxfilt)

set(skip "")
if(NOT EXISTS "${VANTREL_SDK_CHECK_DIR}/include/Orbitersdk.h")
  if(VANTREL_SDK_CHECK_DIR)
    set(skip "${VANTREL_SDK_CHECK_DIR} has no include/Orbitersdk.h")
  else()
    set(skip "no SDK folder: none in shared/orbitersdk above the source folder, and ORBITER_SDK_DIR is not set")
  endif()
elseif(NOT EXISTS "${VANTREL_SDK_CHECK_DIR}/exports.2016.txt")
  set(skip "the SDK folder ${VANTREL_SDK_CHECK_DIR} has no exports.2016.txt")
elseif(NOT VANTREL_CHECK_CLANGXX)
  set(skip "no clang++ for the cross compile")
elseif(NOT VANTREL_CHECK_MINGW_GXX OR NOT EXISTS /usr/${triple}/include/windows.h)
  set(skip "no ${triple} cross compiler (Debian: g++-mingw-w64-x86-64-posix)")
elseif(NOT VANTREL_CHECK_NM OR NOT VANTREL_CHECK_CXXFILT)
  set(skip "no nm or c++filt for ${triple} objects")
endif()

if(skip)
  add_test(NAME sdk.check COMMAND ${CMAKE_COMMAND} -E echo "SDK check skipped: ${skip}")
  set_tests_properties(sdk.check PROPERTIES LABELS sdk SKIP_REGULAR_EXPRESSION "SDK check skipped")
  message(STATUS "SDK check skipped: ${skip}")
  return()
endif()
message(STATUS "SDK check against ${VANTREL_SDK_CHECK_DIR}")

file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     ${CMAKE_SOURCE_DIR}/plugin/*.cpp ${CMAKE_SOURCE_DIR}/vessel/*.cpp)
set(check_dir ${CMAKE_BINARY_DIR}/sdk-check)
foreach(against sdk host)
  set(args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/MingwClang.cmake -DVANTREL_OBJECTS_ONLY=ON
           -DVANTREL_WERROR=ON)
  if(against STREQUAL "sdk")
    list(APPEND args -DORBITER_SDK_DIR=${VANTREL_SDK_CHECK_DIR})
  endif()
  add_test(NAME sdk.compile.${against}
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${check_dir}/${against}
                   "-DARGS=${args}" -P ${CMAKE_SOURCE_DIR}/cmake/SubBuild.cmake)
  set_tests_properties(sdk.compile.${against} PROPERTIES LABELS sdk FIXTURES_SETUP sdk_objects)
endforeach()
add_test(NAME sdk.calls
         COMMAND ${CMAKE_COMMAND} -DNM=${VANTREL_CHECK_NM} -DCXXFILT=${VANTREL_CHECK_CXXFILT}
                 "-DSOURCES=${sources}" -DSDK_OBJECTS=${check_dir}/sdk -DHOST_OBJECTS=${check_dir}/host
                 -DSDK_INCLUDE=${VANTREL_SDK_CHECK_DIR}/include
                 -DEXPORTS=${VANTREL_SDK_CHECK_DIR}/exports.2016.txt
                 -P ${CMAKE_SOURCE_DIR}/cmake/SdkSymbols.cmake)
set_tests_properties(sdk.calls PROPERTIES LABELS sdk FIXTURES_REQUIRED sdk_objects)
