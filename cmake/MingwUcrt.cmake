# Toolchain: Debian's mingw-w64 (g++-mingw-w64-x86-64-posix) for 64-bit Windows, linked against the
# UCRT, the C runtime of Visual Studio builds, rather than the compiler's default msvcrt (whose
# fopen ignores the "x" of "wx", so a taken race log would be emptied). The C++ library, libgcc
# and winpthreads are linked in: the programs need nothing but Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
find_program(VANTREL_MINGW_GCC NAMES ${triple}-gcc-posix REQUIRED)
find_program(VANTREL_MINGW_GXX NAMES ${triple}-g++-posix REQUIRED)
find_program(VANTREL_MINGW_WINDRES NAMES ${triple}-windres)
set(CMAKE_C_COMPILER ${VANTREL_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_GXX})
if(VANTREL_MINGW_WINDRES)
  set(CMAKE_RC_COMPILER ${VANTREL_MINGW_WINDRES})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's driver file with the UCRT in place of msvcrt, and _UCRT defined so that the
# headers declare what the UCRT has. Written into each build tree (try_compile trees too).
set(driver ${CMAKE_BINARY_DIR}/ucrt-driver.txt)
if(NOT EXISTS ${driver})
  execute_process(COMMAND ${VANTREL_MINGW_GXX} -dumpspecs OUTPUT_VARIABLE specs RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT specs MATCHES "-lmsvcrt")
    message(FATAL_ERROR "${VANTREL_MINGW_GXX} -dumpspecs gave no driver file that links -lmsvcrt")
  endif()
  string(REPLACE "-lmsvcrt" "-lucrt" specs "${specs}")
  string(REPLACE "*cpp:\n" "*cpp:\n-D_UCRT " specs "${specs}")
  file(WRITE ${driver} "${specs}")
endif()
set(CMAKE_C_FLAGS_INIT "-specs=${driver}")
set(CMAKE_CXX_FLAGS_INIT "-specs=${driver}")
# winpthreads asks for _setjmp, which the UCRT's import library names __intrinsic_setjmp.
set(link "-static -Wl,--defsym,_setjmp=__intrinsic_setjmp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link}")

# -O2 as on Linux: at -O3 GCC 12 warns falsely of overlapping copies inside libstdc++ (-Wrestrict).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")
# Only KERNEL32 beyond the C runtime: a module takes the drawing calls and the local clock
# (TextOutA, GetLocalTime, ...) from vantrel-sim.exe, never from gdi32.
set(CMAKE_C_STANDARD_LIBRARIES "-lkernel32" CACHE STRING "Libraries every program links")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lkernel32" CACHE STRING "Libraries every program links")
# Release programs and modules carry no symbol table: they are what the packages ship.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_RELEASE "-s" CACHE STRING "Link flags of the Release build")
endforeach()
