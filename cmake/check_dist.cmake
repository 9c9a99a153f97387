# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Checks the distributable: installs the build into a scratch folder and
# compares its files with the expected list, and its documents with their
# sources (the same text, with CRLF line ends); when the archive exists,
# unpacks it and checks it the same way.
# Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DDOCS=source=shipped|... -DARCHIVE=... -P.
set(expected
  Docs/Facetrove_Ledgerlift_license.txt
  Docs/Facetrove_changelog.txt
  Docs/Facetrove_readme.txt
  Docs/Ledgerlift_changelog.txt
  Docs/Ledgerlift_readme.txt
  Docs/langpack_Facetrove.txt
  Docs/langpack_Ledgerlift.txt
  Plugins/Pictoforge.dll
  Plugins/facetrove.dll
  Plugins/ledgerlift.dll
  Plugins/png2dib.dll
  Tools/icqdump.exe)

function(compare what actual)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  holds    ${actual}\n  expected ${expected}")
  endif()
  message(STATUS "${what}: ${actual}")
endfunction()

string(REPLACE "|" ";" DOCS "${DOCS}")

# Every document of the tree under `root` is, byte for byte, its source's
# text with CRLF line ends, the last line ended too. (The text form of
# file(READ) drops carriage returns: the bytes are compared in hex.)
function(check_docs what root)
  foreach(doc IN LISTS DOCS)
    string(REPLACE "=" ";" doc ${doc})
    list(GET doc 0 source)
    list(GET doc 1 shipped)
    file(READ ${SOURCE_DIR}/${source} text)
    if(NOT text MATCHES "\n$")
      message(FATAL_ERROR "${source} does not end with a line end")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${stage}/expected.txt "${text}")
    file(READ ${stage}/expected.txt expected HEX)
    file(READ ${root}/Docs/${shipped} actual HEX)
    if(NOT actual STREQUAL expected)
      string(FIND "${actual}" "0d0a" crlf)
      set(how "its text or line ends differ")
      if(crlf EQUAL -1)
        set(how "its lines end with LF alone, not CRLF")
      endif()
      message(FATAL_ERROR "${what}: Docs/${shipped} is not ${source} with CRLF line ends: ${how}")
    endif()
  endforeach()
endfunction()

set(stage ${BUILD_DIR}/dist-check)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage}/install
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE files RELATIVE ${stage}/install ${stage}/install/*)
compare("install tree" "${files}")
check_docs("install tree" ${stage}/install)

if(EXISTS ${ARCHIVE})
  file(MAKE_DIRECTORY ${stage}/archive)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE} WORKING_DIRECTORY ${stage}/archive
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
  endif()
  file(GLOB_RECURSE archived RELATIVE ${stage}/archive ${stage}/archive/*)
  compare("${ARCHIVE}" "${archived}")
  check_docs("${ARCHIVE}" ${stage}/archive)
else()
  message(STATUS "${ARCHIVE} not made yet: only the install tree was checked")
endif()
file(REMOVE_RECURSE ${stage})
