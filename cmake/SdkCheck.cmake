# The check that the modules build for the simulator as Visual Studio builds them: every source of
# plugin/ and vessel/ compiled by clang for the MSVC ABI (cmake/MsvcClang.cmake), 64-bit and 32-bit,
# against the simulator's SDK headers and against host/, warnings as errors, then the table of the
# simulator functions the objects import (cmake/MsvcImports.cmake). The SDK folder is the
# environment's ORBITER_SDK_DIR, else shared/orbitersdk beside the source folder or above it.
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

set(mingw x86_64-w64-mingw32)
find_program(VANTREL_CHECK_CLANGXX clang++)
find_program(VANTREL_CHECK_MINGW_GXX NAMES ${mingw}-g++-posix ${mingw}-g++)
find_program(VANTREL_CHECK_NM NAMES llvm-nm llvm-nm-14)
find_program(VANTREL_CHECK_UNDNAME NAMES llvm-undname llvm-undname-14)
find_program(VANTREL_CHECK_AR NAMES llvm-ar llvm-ar-14)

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
elseif(NOT VANTREL_CHECK_MINGW_GXX OR NOT EXISTS /usr/${mingw}/include/windows.h)
  set(skip "no ${mingw} headers and C++ library (Debian: g++-mingw-w64-x86-64-posix)")
elseif(NOT VANTREL_CHECK_NM OR NOT VANTREL_CHECK_UNDNAME OR NOT VANTREL_CHECK_AR)
  set(skip "no llvm-nm, llvm-undname or llvm-ar (Debian: llvm)")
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
foreach(arch x64 x86)
  foreach(against sdk host)
    set(args --toolchain ${CMAKE_SOURCE_DIR}/cmake/MsvcClang.cmake -DVANTREL_MSVC_ARCH=${arch}
             -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVANTREL_OBJECTS_ONLY=ON
             -DVANTREL_WERROR=ON)
    if(against STREQUAL "sdk")
      list(APPEND args -DORBITER_SDK_DIR=${VANTREL_SDK_CHECK_DIR})
    endif()
    add_test(NAME sdk.compile.${arch}.${against}
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${check_dir}/${arch}-${against}
                     "-DARGS=${args}" -P ${CMAKE_SOURCE_DIR}/cmake/SubBuild.cmake)
    set_tests_properties(sdk.compile.${arch}.${against} PROPERTIES LABELS sdk FIXTURES_SETUP sdk_objects)
  endforeach()
endforeach()
add_test(NAME sdk.imports
         COMMAND ${CMAKE_COMMAND} -DNM=${VANTREL_CHECK_NM} -DUNDNAME=${VANTREL_CHECK_UNDNAME} -DOBJECTS=${check_dir}
                 "-DSOURCES=${sources}" -DEXPORTS=${VANTREL_SDK_CHECK_DIR}/exports.2016.txt
                 -DEXPECTED=${CMAKE_SOURCE_DIR}/tests/sdk/msvc-imports.txt
                 -DWORK_DIR=${check_dir}/imports -P ${CMAKE_SOURCE_DIR}/cmake/MsvcImports.cmake)
set_tests_properties(sdk.imports PROPERTIES LABELS sdk FIXTURES_REQUIRED sdk_objects)
