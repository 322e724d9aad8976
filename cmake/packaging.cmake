# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# What `cmake --install` puts where, and the packages CPack makes of it: a .deb from a
# Linux build, a .zip from a Windows build and a .tar.gz from a static Linux build, each
# holding both programs.
include(GNUInstallDirs)

# Folders made by the install get these permissions whatever the umask of the build,
# as the files do: a package must not depend on who built it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages carry the version and date of the newest release.
set(programs nybblex nybblepack)
set(manual_pages "")
foreach(program IN LISTS programs)
    configure_file(man/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
    list(APPEND manual_pages ${PROJECT_BINARY_DIR}/man/${program}.1)
endforeach()

if(WIN32)
    # A Windows download is one folder: the programs, the README, the manuals as text, the
    # licence, and a batch file that converts a folder. The text files get CR LF, for any
    # Windows editor.
    find_program(GROFF groff REQUIRED)
    set(manual_texts "")
    foreach(program IN LISTS programs)
        set(manual_text ${PROJECT_BINARY_DIR}/${program}.txt)
        # Plain ASCII without overstrikes or escapes.
        add_custom_command(OUTPUT ${manual_text}
            COMMAND sh -c "${GROFF} -man -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
                    ${PROJECT_BINARY_DIR}/man/${program}.1 ${manual_text}
            DEPENDS ${PROJECT_BINARY_DIR}/man/${program}.1
            COMMENT "Rendering the manual page of ${program} as text"
            VERBATIM)
        list(APPEND manual_texts ${manual_text})
    endforeach()
    set(license_text ${PROJECT_BINARY_DIR}/LICENSE.txt)
    add_custom_command(OUTPUT ${license_text}
        COMMAND sh -c "sed 's/$/\\r/' \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/LICENSE ${license_text}
        DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
        VERBATIM)
    add_custom_target(nybblex_documents ALL DEPENDS ${manual_texts} ${license_text})

    install(TARGETS ${programs} RUNTIME DESTINATION .)
    install(FILES README.md ${manual_texts} ${license_text} examples/convert-all.bat
            DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
    else()
        set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
    endif()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(NYBBLEX_STATIC)
    # A Linux archive is one folder: the static programs, their manual pages, the README
    # and the licence, for any Linux of its processor. It is named for the processor as
    # the kernel names it (uname -m), but for 32-bit ARM, named for the hard-float ABI
    # that it needs.
    install(TARGETS ${programs} RUNTIME DESTINATION .)
    install(FILES ${manual_pages} README.md LICENSE DESTINATION .)
    set(archive_processor ${CMAKE_SYSTEM_PROCESSOR})
    if(nybblex_debian_architecture STREQUAL "armhf")
        set(archive_processor armhf)
    endif()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${archive_processor})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    # Debian's changelog.gz and copyright, made from CHANGELOG.md and LICENSE.
    set(debian_docs ${PROJECT_BINARY_DIR}/debian-docs)
    add_custom_command(OUTPUT ${debian_docs}/changelog.gz ${debian_docs}/copyright
        COMMAND ${CMAKE_COMMAND} -DPACKAGE=${PROJECT_NAME} -DMAINTAINER=${NYBBLEX_MAINTAINER}
                -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT_DIR=${debian_docs}
                -P ${PROJECT_SOURCE_DIR}/cmake/scripts/debian_docs.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/cmake/scripts/debian_docs.cmake
                ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
        COMMENT "Making the Debian changelog and copyright files"
        VERBATIM)
    add_custom_target(nybblex_documents ALL
        DEPENDS ${debian_docs}/changelog.gz ${debian_docs}/copyright)

    install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES README.md ${debian_docs}/changelog.gz ${debian_docs}/copyright
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "nybblex developers")
set(CPACK_PACKAGE_CONTACT ${NYBBLEX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack 4-bit nibbles into one byte each, and back")
set(CPACK_PACKAGE_DESCRIPTION
    "nybblex writes every byte of a source file as two bytes of a destination file,
its low nibble first and its high nibble second, so the destination is twice
as long and every byte in it lies between 0x00 and 0x0F. It is meant for
packed 4-bit images that another tool wants one pixel to a byte. nybblepack
packs such a file back, byte for byte, and refuses one that holds a byte
above 0x0F or has an odd length. Neither ever writes to the source; each
refuses a destination that is the source itself, and reports every read,
write and close failure by a fixed line and exit status.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the architecture its toolchain file names, not this
# machine's.
if(DEFINED nybblex_debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${nybblex_debian_architecture})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the C library version the binary really needs, worked out by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Packages take every file time from SOURCE_DATE_EPOCH: set from the last commit when
# the caller has not set it, so that two builds of one commit give the same bytes.
nybblex_date_epoch(${NYBBLEX_RELEASE_DATE} CPACK_NYBBLEX_RELEASE_EPOCH)
set(CPACK_NYBBLEX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/scripts/package_time.cmake)
if(NOT WIN32 AND NOT NYBBLEX_STATIC)
    set(CPACK_NYBBLEX_OBJCOPY ${CMAKE_OBJCOPY})
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/scripts/deb_staging.cmake)
else()
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/scripts/archive_order.cmake)
endif()

include(CPack)
