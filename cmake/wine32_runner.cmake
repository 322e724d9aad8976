# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Whether the tests of a 32-bit Windows build can run here. Wine runs a 32-bit .exe with
# its 32-bit side (Debian's wine32:i386), itself a 32-bit Linux program: a kernel with its
# 32-bit emulation on starts it, one built or booted without it ("ia32_emulation=off")
# refuses it with ENOEXEC, and nothing runs those tests there. That is found once, at
# configure time, by starting Wine's 32-bit loader; where it cannot start, every test is
# registered as skipped, saying why, and the build and the check of what the programs
# import still run. NYBBLEX_WINE32_TESTS=run or skip forces one answer, so that both
# paths can be tried here.
include(${CMAKE_CURRENT_LIST_DIR}/forced_choice.cmake)
nybblex_forced_choice(NYBBLEX_WINE32_TESTS "Whether 32-bit Windows tests run" run skip)

set(nybblex_tests_cannot_run "")
if(NYBBLEX_WINE32_TESTS STREQUAL "auto")
    find_program(NYBBLEX_WINE32_LOADER wine
        PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine /usr/lib32/wine
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT NYBBLEX_WINE32_LOADER)
        message(FATAL_ERROR "The tests of a 32-bit Windows build need Wine's 32-bit side: "
            "dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386 "
            "(or configure with -DNYBBLEX_BUILD_TESTS=OFF)")
    endif()
    execute_process(COMMAND ${NYBBLEX_WINE32_LOADER} --version
                    RESULT_VARIABLE wine32_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT wine32_result STREQUAL "0")
        set(nybblex_tests_cannot_run
            "Wine's 32-bit side does not start here (${wine32_result}), as on a kernel that runs no 32-bit program")
    endif()
elseif(NYBBLEX_WINE32_TESTS STREQUAL "skip")
    set(nybblex_tests_cannot_run "NYBBLEX_WINE32_TESTS=skip says so")
endif()

if(nybblex_tests_cannot_run)
    message(STATUS "32-bit Windows tests are skipped: ${nybblex_tests_cannot_run}")
else()
    message(STATUS "32-bit Windows tests run under Wine's 32-bit side")
endif()
