# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Run by CPack after it has made a .zip or .tar.gz. CPack adds the files in the order in
# which the file system lists its staging folder, which differs from one file system to
# another (ext4 orders by a hash of the name, tmpfs by creation), so the same build makes
# different bytes on different disks. The archive is made again here with the same
# entries, in the order of their names, every one with the release's times.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        set(format zip)
        set(compression "")
    elseif(package MATCHES "\\.tar\\.gz$")
        set(format gnutar)
        set(compression z)
    else()
        continue()
    endif()
    get_filename_component(folder "${package}" DIRECTORY)
    set(unpacked "${folder}/nybblex-archive-order")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${unpacked}")
    file(GLOB_RECURSE entries RELATIVE "${unpacked}" "${unpacked}/*")
    list(SORT entries)
    string(REPLACE ";" "\n" listing "${entries}")
    file(WRITE "${folder}/nybblex-archive-order.txt" "${listing}\n")
    # Every time of every entry (modified, accessed, changed) is SOURCE_DATE_EPOCH, which
    # package_time.cmake has set, when CPack read it, for this process and its children.
    if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the archive would hold today's times")
    endif()
    file(REMOVE "${package}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar c${compression}f "${package}" --format=${format}
                "--files-from=${folder}/nybblex-archive-order.txt"
        WORKING_DIRECTORY "${unpacked}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${unpacked}" "${folder}/nybblex-archive-order.txt")
endforeach()
