# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Checks the source archive: makes it into a scratch folder, unpacks it, and
# compares its files with those that git tracks, byte for byte with the
# working tree.
# Run with -DSOURCE_DIR=... -DNAME=... -DSTAGE=<scratch folder> -P.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DNAME=${NAME} -DOUT=${STAGE}
                        -P ${CMAKE_CURRENT_LIST_DIR}/source_archive.cmake
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the source archive could not be made")
endif()
file(MAKE_DIRECTORY ${STAGE}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${STAGE}/${NAME}.zip WORKING_DIRECTORY ${STAGE}/unpacked
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${STAGE}/${NAME}.zip")
endif()

find_package(Git REQUIRED)
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} -c core.quotepath=off ls-files
  OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" listed "${listed}")
set(tracked)
foreach(f IN LISTS listed)
  # A tracked file that the working tree no longer has is not built either.
  if(NOT f STREQUAL "" AND EXISTS ${SOURCE_DIR}/${f})
    list(APPEND tracked ${f})
  endif()
endforeach()
list(SORT tracked)
file(GLOB_RECURSE archived LIST_DIRECTORIES false RELATIVE ${STAGE}/unpacked/${NAME} ${STAGE}/unpacked/${NAME}/*)
list(SORT archived)
if(NOT archived STREQUAL tracked)
  set(missing ${tracked})
  list(REMOVE_ITEM missing ${archived})
  set(extra ${archived})
  list(REMOVE_ITEM extra ${tracked})
  message(FATAL_ERROR "${NAME}.zip is not the tracked files:\n  missing: ${missing}\n  not tracked: ${extra}")
endif()
foreach(f IN LISTS tracked)
  file(SHA256 ${SOURCE_DIR}/${f} want)
  file(SHA256 ${STAGE}/unpacked/${NAME}/${f} got)
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "${NAME}.zip holds ${f} otherwise than the working tree")
  endif()
endforeach()
list(LENGTH tracked n)
message(STATUS "${NAME}.zip: the ${n} tracked files as the working tree has them")
file(REMOVE_RECURSE ${STAGE})
