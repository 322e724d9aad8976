# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Cross-builds 64-bit Windows executables with Debian's MinGW-w64 and runs them under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_prefix x86_64-w64-mingw32)
set(nybblex_wine_loaders wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
