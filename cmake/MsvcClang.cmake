# Toolchain: clang for the MSVC ABI, 64-bit (x86_64-pc-windows-msvc) or with VANTREL_MSVC_ARCH=x86
# 32-bit (i686-pc-windows-msvc), as Visual Studio builds the modules. mingw-w64's Windows headers
# and C++ library (g++-mingw-w64-x86-64-posix) stand in for Visual Studio's own. It only compiles:
# the objects name libstdc++ internals and link nowhere, but what they import from the simulator
# carries MSVC's names, and with them return types and calling conventions.
set(CMAKE_SYSTEM_NAME Windows)
if(VANTREL_MSVC_ARCH STREQUAL "x86")
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(triple i686-pc-windows-msvc)
  set(arch_flags -D_X86_)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(triple x86_64-pc-windows-msvc)
  set(arch_flags "")
endif()
find_program(VANTREL_CLANG clang REQUIRED)
find_program(VANTREL_CLANGXX clang++ REQUIRED)
find_program(VANTREL_LLVM_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
set(CMAKE_C_COMPILER ${VANTREL_CLANG})
set(CMAKE_CXX_COMPILER ${VANTREL_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_AR ${VANTREL_LLVM_AR})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_MSVC_ARCH)

# The folders that the cross g++ searches (its C++ library, spelt "12-posix", and the Windows
# headers), then clang's own; nothing of the build machine's.
set(mingw x86_64-w64-mingw32)
find_program(VANTREL_MINGW_GXX NAMES ${mingw}-g++-posix ${mingw}-g++ REQUIRED)
execute_process(COMMAND ${VANTREL_MINGW_GXX} -xc++ -E -v -o /dev/null /dev/null ERROR_VARIABLE search OUTPUT_QUIET)
string(REGEX MATCHALL "\n [^\n]*/include/c\\+\\+[^\n]*" dirs "${search}")
execute_process(COMMAND ${VANTREL_CLANG} -print-resource-dir OUTPUT_VARIABLE resource OUTPUT_STRIP_TRAILING_WHITESPACE)
set(flags -fms-extensions -fms-compatibility -nostdinc -fgnuc-version=12 -D__STRICT_ANSI__
          "'-D__declspec(x)=__declspec(x)'" ${arch_flags})
foreach(dir IN LISTS dirs)
  string(STRIP "${dir}" dir)
  list(APPEND flags -isystem ${dir})
endforeach()
list(APPEND flags -isystem ${resource}/include -isystem /usr/${mingw}/include)
list(JOIN flags " " flags)
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
