# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Cross-builds 32-bit x86 Windows executables (g++-mingw-w64-i686), which run on 32-bit
# Windows, on Windows 10 on ARM and on every x64 Windows. The tests run under Wine's
# 32-bit side (wine32:i386), where this machine's kernel starts 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_prefix i686-w64-mingw32)
set(nybblex_wine_loaders wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
