# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# How the programs of a 32-bit x86 build run on this x86-64 machine. A kernel with its
# 32-bit emulation on runs them natively, through its real 32-bit system call interface;
# one built or booted without it ("ia32_emulation=off") refuses them with ENOEXEC, and
# only qemu-i386 runs them there. Which of the two applies is found once, at configure
# time, by running a small 32-bit program; NYBBLEX_I386_RUNNER=native or qemu forces one,
# so that both paths can be tried on any machine.
include(${CMAKE_CURRENT_LIST_DIR}/forced_choice.cmake)
nybblex_forced_choice(NYBBLEX_I386_RUNNER "How 32-bit x86 tests run" native qemu)

set(runner ${NYBBLEX_I386_RUNNER})
set(reason "NYBBLEX_I386_RUNNER=${runner} says so")
if(runner STREQUAL "auto")
    set(probe ${CMAKE_BINARY_DIR}/i386-probe/runs-natively)
    try_compile(probe_built ${CMAKE_BINARY_DIR}/i386-probe
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/probes/runs_natively.cpp
        COPY_FILE ${probe}
        OUTPUT_VARIABLE probe_log)
    if(NOT probe_built)
        message(FATAL_ERROR "Cannot build a 32-bit x86 program to try:\n${probe_log}")
    endif()
    execute_process(COMMAND ${probe} RESULT_VARIABLE probe_result
                    OUTPUT_QUIET ERROR_QUIET)
    if(probe_result STREQUAL "0")
        set(runner native)
        set(reason "this kernel runs 32-bit programs")
    else()
        set(runner qemu)
        set(reason "this kernel does not start 32-bit programs (${probe_result})")
    endif()
endif()

if(runner STREQUAL "qemu")
    find_program(NYBBLEX_QEMU_I386 qemu-i386 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NYBBLEX_QEMU_I386})
    message(STATUS "32-bit x86 tests run under qemu-i386: ${reason}")
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR "")
    message(STATUS "32-bit x86 tests run natively: ${reason}")
endif()
