# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# A cache variable that is "auto" unless forced to one of its other values, so that a
# configure-time probe can be overruled and each of its answers tried on any machine. An
# environment variable of the same name gives its first value (for a whole CI run).
function(nybblex_forced_choice name description)
    set(first_value auto)
    if(DEFINED ENV{${name}})
        set(first_value $ENV{${name}})
    endif()
    list(JOIN ARGN ", " others)
    set(${name} ${first_value} CACHE STRING "${description}: auto, ${others}")
    set_property(CACHE ${name} PROPERTY STRINGS auto ${ARGN})
    if(NOT ${name} IN_LIST ARGN AND NOT ${name} STREQUAL "auto")
        message(FATAL_ERROR "${name} must be auto, ${others}, not ${${name}}")
    endif()
endfunction()
