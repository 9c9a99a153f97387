# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The distributable: a ZIP laid out as users install plug-ins into the
# client's folder (Plugins/, Tools/ and Docs/), made by CPack from the
# install rules below. `cpack --config <build>/CPackConfig.cmake` writes
# dist/Facetrove-<version>-Ledgerlift-<version>-win32.zip (win64 for a 64-bit
# build): the name says which release of each plug-in it holds.

# The plug-ins' versions, as their information records and version
# resources give them (version_resource_test holds the two together).
set(FACETROVE_VERSION 1.0.0.14)
set(LEDGERLIFT_VERSION 0.0.0.2)

# The two plug-ins, the optional image libraries that Facetrove looks for
# beside itself, and icqdump, a console program that is no plug-in (so not in
# Plugins/, and not in the client's own bin/ either). The import libraries of
# the DLLs are of no use to the client and stay out.
# This file is included before the plug-ins' folders are read: the rule is
# made once the whole project is.
function(dist_install_targets)
  install(TARGETS facetrove ledgerlift pictoforge png2dib
          RUNTIME DESTINATION Plugins
          ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  install(TARGETS icqdump RUNTIME DESTINATION Tools)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dist_install_targets)

# The documents, with Windows line ends (CRLF) so that every Notepad shows
# their lines: the repository keeps them with LF, and the copies made here
# at configure time (again whenever one changes) are what ships. The three
# Facetrove texts are those its UninstallEx removes again; the licence is
# both plug-ins'.
set(DIST_DOCS
  docs/Facetrove_readme.txt=Facetrove_readme.txt
  docs/Facetrove_changelog.txt=Facetrove_changelog.txt
  docs/langpack_Facetrove.txt=langpack_Facetrove.txt
  docs/Ledgerlift_readme.txt=Ledgerlift_readme.txt
  docs/Ledgerlift_changelog.txt=Ledgerlift_changelog.txt
  docs/langpack_Ledgerlift.txt=langpack_Ledgerlift.txt
  LICENSE=Facetrove_Ledgerlift_license.txt)
set(dist_docs_dir ${CMAKE_BINARY_DIR}/dist-docs)
foreach(doc IN LISTS DIST_DOCS)
  string(REPLACE "=" ";" doc ${doc})
  list(GET doc 0 source)
  list(GET doc 1 shipped)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
  file(READ ${CMAKE_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  # Replaced only when it changes, so that an install sees the same file.
  file(WRITE ${dist_docs_dir}/${shipped}.new "${text}")
  file(COPY_FILE ${dist_docs_dir}/${shipped}.new ${dist_docs_dir}/${shipped} ONLY_IF_DIFFERENT)
  file(REMOVE ${dist_docs_dir}/${shipped}.new)
  install(FILES ${dist_docs_dir}/${shipped} DESTINATION Docs)
endforeach()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dist_system win64)
else()
  set(dist_system win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Facetrove-Ledgerlift)
set(CPACK_PACKAGE_VENDOR "Facetrove team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Facetrove (avatar history) and Ledgerlift (ICQCorp 98 import) for Miranda IM")
set(CPACK_PACKAGE_VERSION ${FACETROVE_VERSION})
set(CPACK_SYSTEM_NAME ${dist_system})
set(dist_archive Facetrove-${FACETROVE_VERSION}-Ledgerlift-${LEDGERLIFT_VERSION}-${dist_system})
set(CPACK_PACKAGE_FILE_NAME ${dist_archive})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/dist)
# Unpacked straight into the client's folder: no enclosing folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# The build keeps debug information; the shipped files do without it.
set(CPACK_STRIP_FILES ON)
include(CPack)
# The source of what the archives hold, named like them: the main command
# makes it with `cmake --build <build> --target source_archive`
# (dist/Facetrove-<version>-Ledgerlift-<version>-source.zip).
set(dist_source Facetrove-${FACETROVE_VERSION}-Ledgerlift-${LEDGERLIFT_VERSION}-source)
add_custom_target(source_archive
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DNAME=${dist_source} -DOUT=${CMAKE_SOURCE_DIR}/dist
          -P ${CMAKE_SOURCE_DIR}/cmake/source_archive.cmake
  VERBATIM)

# Packing needs only what is installed (the main command builds just that):
# installing does not build every test program of the folder first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The files as shipped, for the checks that read them (the imports that
# Windows XP must have): the stripped install tree and, once cpack has made
# it, the archive unpacked.
set(SHIPPED_STAGE ${CMAKE_BINARY_DIR}/shipped-check)
add_test(NAME shipped_stage
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSTAGE=${SHIPPED_STAGE}
    -DARCHIVE=${CMAKE_SOURCE_DIR}/dist/${dist_archive}.zip
    -P ${CMAKE_SOURCE_DIR}/cmake/stage_shipped.cmake)
set_tests_properties(shipped_stage PROPERTIES FIXTURES_SETUP shipped)

# The source archive holds every file that git tracks, as the working tree
# has it, and nothing else (made into a scratch folder of the build).
add_test(NAME source_archive
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DNAME=${dist_source}
    -DSTAGE=${CMAKE_BINARY_DIR}/source-check
    -P ${CMAKE_SOURCE_DIR}/cmake/check_source_archive.cmake)

# The layout and the documents: the install tree of this build, and the
# archive once cpack has made it.
string(REPLACE ";" "|" dist_docs_arg "${DIST_DOCS}")
add_test(NAME dist_layout
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DDOCS=${dist_docs_arg}
    -DARCHIVE=${CMAKE_SOURCE_DIR}/dist/${dist_archive}.zip
    -P ${CMAKE_SOURCE_DIR}/cmake/check_dist.cmake)
