# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and std::mutex need), the programs run here under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/windows.sh and the test command's Windows stages use it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEL_MINGW}-windres)

# The MinGW runtime (libstdc++, libgcc, winpthread) goes into each program, so that a test runs
# under Wine, and Korvel.exe on a Windows computer, without DLLs of the compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and packages for Windows: MinGW's own, and the Qt that scripts/windows.sh built
# (KORVEL_QT_PREFIX).
set(CMAKE_FIND_ROOT_PATH /usr/${KORVEL_MINGW} ${KORVEL_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, and the tests' discovery at build time, start each Windows program through Wine, in a
# Wine prefix of the build folder's own (tests/wine/run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    env KORVEL_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run.sh)
