# Cross-compiles a 32-bit Windows console program with Debian's MinGW-w64
# (package g++-mingw-w64-i686). The posix-thread compilers are needed: the
# win32-thread ones cannot build GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i486)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Code for the 486 and later, as Windows 95 runs on: the compilers' default
# is the Pentium Pro (i686), whose CMOV a 486, a Pentium, a K6 or a Cyrix
# lacks.
set(CMAKE_C_FLAGS_INIT "-march=i486 -mtune=generic")
set(CMAKE_CXX_FLAGS_INIT "-march=i486 -mtune=generic")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C++ runtime and the thread library in, so that the program needs
# only the DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
