# Cross-compiles for 64-bit Windows with MinGW-w64 and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)

# x86_64-w64-mingw32 (the default) or i686-w64-mingw32 for the 32-bit build.
set(QUORVEL_TRIPLET x86_64-w64-mingw32 CACHE STRING "MinGW-w64 target triplet")
if(QUORVEL_TRIPLET MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
# The win32 thread model: the posix one links winpthreads into every program, and winpthreads
# imports functions that Windows XP lacks (GetTickCount64). The program uses no threads.
set(CMAKE_C_COMPILER ${QUORVEL_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${QUORVEL_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${QUORVEL_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
