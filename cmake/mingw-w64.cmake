# Cross-compiling for Windows with MinGW-w64 (posix thread model), for the
# architecture named by VW_ARCH: x86_64 (the default; its test programs run under
# Wine) or i686 (the x86 program folder, which runs on every supported Windows;
# 32-bit programs cannot run on these build machines, so no tests run for it).
set(VW_ARCH "x86_64" CACHE STRING "Target architecture: x86_64 or i686")
set_property(CACHE VW_ARCH PROPERTY STRINGS x86_64 i686)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VW_ARCH)
if(NOT VW_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "VW_ARCH must be x86_64 or i686, not '${VW_ARCH}'")
endif()

set(CMAKE_SYSTEM_NAME Windows)
if(VW_ARCH STREQUAL "i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
set(TOOLCHAIN_PREFIX ${VW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(VW_ARCH STREQUAL "x86_64")
  # Test programs run under Wine, in the test prefix the test scripts prepare.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec.sh)
endif()
