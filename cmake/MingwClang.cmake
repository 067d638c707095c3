# Toolchain: clang targeting 64-bit Windows (x86_64-w64-mingw32) with Debian's mingw-w64 headers and
# its C++ library (g++-mingw-w64-x86-64-posix). Compiles only: nothing here links an executable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
find_program(VANTREL_CLANG clang REQUIRED)
find_program(VANTREL_CLANGXX clang++ REQUIRED)
set(CMAKE_C_COMPILER ${VANTREL_CLANG})
set(CMAKE_CXX_COMPILER ${VANTREL_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_SYSROOT /usr/${triple})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# clang does not find the C++ library of a gcc whose version is spelt "12-posix": take the folders
# the cross g++ itself searches.
find_program(VANTREL_MINGW_GXX NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
execute_process(COMMAND ${VANTREL_MINGW_GXX} -xc++ -E -v -o /dev/null /dev/null
                ERROR_VARIABLE search OUTPUT_QUIET)
string(REGEX MATCHALL "\n [^\n]*/include/c\\+\\+[^\n]*" dirs "${search}")
set(flags -nostdinc++)
foreach(dir IN LISTS dirs)
  string(STRIP "${dir}" dir)
  list(APPEND flags -isystem ${dir})
endforeach()
list(JOIN flags " " flags)
set(CMAKE_CXX_FLAGS_INIT "${flags}")
