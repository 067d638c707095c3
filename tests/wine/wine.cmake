# The Windows build flown under wine (ctest -L wine): vantrel-sim.exe, the modules and the probe
# plug-in built by mingw-w64 below this build tree (cmake/MingwUcrt.cmake, test windows.build),
# run by Debian's wine64 without a display in a prefix made afresh for each test run (wine.prefix,
# removed again by wine.stop), through the wrapper wine-run. vantrel_wine_tests(TARGET) runs the
# tests of an end-to-end program once more against the Windows build.
find_program(VANTREL_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VANTREL_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VANTREL_WINE_GXX x86_64-w64-mingw32-g++-posix)
find_program(VANTREL_WINE_OBJDUMP x86_64-w64-mingw32-objdump)
set(skip "")
if(VANTREL_SANITIZE OR VANTREL_FUZZ)
  set(skip "the sanitizer builds leave the Windows build to the test workflow")
elseif(NOT VANTREL_WINE_GXX OR NOT VANTREL_WINE_OBJDUMP OR NOT EXISTS /usr/x86_64-w64-mingw32/lib/libucrt.a)
  set(skip "no mingw-w64 cross compiler with the UCRT (Debian: g++-mingw-w64-x86-64-posix)")
elseif(NOT VANTREL_WINE64 OR NOT VANTREL_WINESERVER)
  set(skip "no /usr/lib/wine/wine64 (Debian: wine64)")
endif()
if(skip)
  add_test(NAME wine.skipped COMMAND ${CMAKE_COMMAND} -E echo "wine tests skipped: ${skip}")
  set_tests_properties(wine.skipped PROPERTIES LABELS wine SKIP_REGULAR_EXPRESSION "wine tests skipped")
  message(STATUS "wine tests skipped: ${skip}")
  function(vantrel_wine_tests target)
  endfunction()
  return()
endif()

set(VANTREL_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(VANTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(VANTREL_WINE_RUN ${CMAKE_BINARY_DIR}/wine/wine-run)
set(VANTREL_WINE_SIM ${CMAKE_BINARY_DIR}/wine/vantrel-sim)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${VANTREL_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
file(WRITE ${VANTREL_WINE_SIM}.in "#!/bin/sh\n# vantrel-sim of the Windows build, under wine.\n"
     "exec '${VANTREL_WINE_RUN}' '${VANTREL_WINDOWS_BUILD}/bin/vantrel-sim.exe' \"$@\"\n")
file(COPY_FILE ${VANTREL_WINE_SIM}.in ${VANTREL_WINE_SIM} ONLY_IF_DIFFERENT)
file(CHMOD ${VANTREL_WINE_SIM} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

set(args --toolchain ${CMAKE_SOURCE_DIR}/cmake/MingwUcrt.cmake -DCMAKE_BUILD_TYPE=Release
         -DVANTREL_WERROR=${VANTREL_WERROR})
add_test(NAME windows.build
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${VANTREL_WINDOWS_BUILD}
                 "-DARGS=${args}" -DPACK=ON -P ${CMAKE_SOURCE_DIR}/cmake/SubBuild.cmake)
add_test(NAME wine.prefix COMMAND ${VANTREL_WINE_RUN} --setup)
add_test(NAME wine.stop COMMAND ${VANTREL_WINE_RUN} --stop)
set_tests_properties(windows.build wine.prefix PROPERTIES LABELS wine FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES LABELS wine FIXTURES_CLEANUP wine)
set_tests_properties(windows.build PROPERTIES TIMEOUT 900)

function(vantrel_wine_tests target)
  target_compile_definitions(${target} PRIVATE VANTREL_WINE_PROBE="${VANTREL_WINDOWS_BUILD}/tests/probe/VantrelProbe.dll"
                             VANTREL_WINE_STATE_PROBE="${VANTREL_WINDOWS_BUILD}/tests/probe/VantrelStateProbe.dll"
                             VANTREL_WINE_ROOT="${VANTREL_WINDOWS_BUILD}/root")
  gtest_discover_tests(${target} TEST_PREFIX wine. DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS wine FIXTURES_REQUIRED wine ENVIRONMENT VANTREL_TEST_SIM=${VANTREL_WINE_SIM})
endfunction()

# The Windows build's own tests: the same flights as on Linux, taken log names, imports.
add_executable(windows_build_test ${CMAKE_CURRENT_LIST_DIR}/windows_build_test.cpp)
target_link_libraries(windows_build_test PRIVATE vantrel_test_support nlohmann_json::nlohmann_json GTest::gtest_main
                      vantrel_warnings)
target_compile_definitions(windows_build_test PRIVATE
  VANTREL_SIM="$<TARGET_FILE:vantrel-sim>"
  VANTREL_WINDOWS_BUILD="${VANTREL_WINDOWS_BUILD}"
  VANTREL_OBJDUMP="${VANTREL_WINE_OBJDUMP}"
  VANTREL_MISSING_IMPORT="${VANTREL_WINDOWS_BUILD}/tests/probe/VantrelMissingImport.dll"
  VANTREL_WINE_RUN="${VANTREL_WINE_RUN}"
  VANTREL_CMAKE="${CMAKE_COMMAND}"
  VANTREL_WINDOWS_ZIP="${VANTREL_WINDOWS_BUILD}/package/vantrel-sim-${PROJECT_VERSION}-win64.zip")
vantrel_needs_sim_root(windows_build_test)
gtest_discover_tests(windows_build_test DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine ENVIRONMENT VANTREL_TEST_SIM=${VANTREL_WINE_SIM})
