# Cross-compiles a native 64-bit Windows tolvane.exe with Debian's mingw-w64
# (the posix thread model), linked statically so that it needs no DLL of the
# tool chain, and runs what is built under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the tests.  Debian keeps wine64 out of PATH, in /usr/lib/wine.
# Each build directory gets a Wine prefix of its own, quiet and without the
# Mono and Gecko installers (they would download).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TOLVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
    if(TOLVANE_WINE64)
        set(CMAKE_CROSSCOMPILING_EMULATOR
            env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=d"
            ${TOLVANE_WINE64})
    endif()
endif()
