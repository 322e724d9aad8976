# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Fails when a program loads a C++ runtime library (src/CMakeLists.txt says why it must
# not), and, given ONLY, when it loads any library but those. Reads the libraries that the
# program names itself: an ELF program's NEEDED entries, a Windows program's imported DLLs.
#
#   cmake -DOBJDUMP=objdump -DPROGRAM=path [-DONLY=a.dll;b.dll] -P no_cpp_runtime.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE headers ERROR_VARIABLE problem RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${problem}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+|DLL Name: [^\n]+" entries "${headers}")
set(libraries "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^(NEEDED +|DLL Name: )" "" library "${entry}")
    string(TOLOWER "${library}" library)
    list(APPEND libraries "${library}")
endforeach()
list(REMOVE_DUPLICATES libraries)
list(SORT libraries)
if(NOT libraries)
    message(FATAL_ERROR "${PROGRAM} names no library at all: is it what it seems?")
endif()
message(STATUS "${PROGRAM} loads: ${libraries}")
foreach(library IN LISTS libraries)
    if(library MATCHES "^lib(std)?c\\+\\+")
        message(FATAL_ERROR "${PROGRAM} loads ${library}, a C++ runtime library")
    endif()
endforeach()
if(DEFINED ONLY)
    string(TOLOWER "${ONLY}" only)
    list(SORT only)
    if(NOT libraries STREQUAL only)
        message(FATAL_ERROR "${PROGRAM} loads ${libraries}, not only ${only}")
    endif()
endif()
