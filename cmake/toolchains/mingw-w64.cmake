# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# What the Windows cross toolchains share: Debian's MinGW-w64 for the triple mingw_prefix,
# and Wine running the tests. Included by a toolchain file that sets mingw_prefix,
# CMAKE_SYSTEM_PROCESSOR and nybblex_wine_loaders, the names of the Wine commands that
# can run its programs, best first.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants provide std::mutex and std::thread, which GoogleTest needs.
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static link leaves the executables needing only DLLs that every Windows has, so
# nybblex.exe can be copied anywhere, and the tests start under Wine as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the tests. Debian's wine command starts Wine's 32-bit loader whenever Wine's
# 32-bit side is installed, and that loader needs a kernel that starts 32-bit programs:
# a toolchain for 64-bit programs names Wine's 64-bit loader first, so that they run on
# any x86-64 kernel. (WINELOADER tells Wine which loader starts the programs they start.)
find_program(NYBBLEX_WINE NAMES ${nybblex_wine_loaders} PATHS /usr/lib/wine)
if(NYBBLEX_WINE MATCHES "wine64$")
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINELOADER=${NYBBLEX_WINE} ${NYBBLEX_WINE})
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
