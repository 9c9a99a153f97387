# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Lays out the files as users get them, for the checks that read them:
# STAGE/install, the build installed with its files stripped (what CPack
# packs), and STAGE/archive, the archive unpacked when it exists.
# Run with -DBUILD_DIR=... -DSTAGE=... -DARCHIVE=... -P.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/install --strip
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed: ${rc}")
endif()
if(EXISTS ${ARCHIVE})
  file(MAKE_DIRECTORY ${STAGE}/archive)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVE} WORKING_DIRECTORY ${STAGE}/archive
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ARCHIVE}")
  endif()
  message(STATUS "staged the install tree and ${ARCHIVE}")
else()
  message(STATUS "staged the install tree (${ARCHIVE} not made yet)")
endif()
