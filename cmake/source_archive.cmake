# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The source archive of a release: the files that git tracks, as they are in
# the working tree that was built (uncommitted changes included), under one
# folder named like the binary archives.
# Run with -DSOURCE_DIR=... -DNAME=<archive name, no extension> -DOUT=<folder> -P.
find_package(Git QUIET)
if(NOT GIT_EXECUTABLE)
  message(FATAL_ERROR "git is needed to make the source archive")
endif()
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE_DIR} is not a git checkout: the source archive is made from one")
endif()

# A commit of the working tree as it is, made without touching the tree, the
# index or any branch; nothing when the tree is as committed.
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} stash create
  OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git stash create failed")
endif()
if(tree STREQUAL "")
  set(tree HEAD)
endif()

# Files that git does not track are not in the archive: a build that used
# one could not be made again from it.
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} ls-files --others --exclude-standard
  OUTPUT_VARIABLE untracked OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT untracked STREQUAL "")
  string(REPLACE "\n" "\n  " untracked "${untracked}")
  message(WARNING "not in the source archive, as git does not track them:\n  ${untracked}")
endif()

file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} archive --format=zip --prefix=${NAME}/
                        -o ${OUT}/${NAME}.zip ${tree}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git archive failed")
endif()
message(STATUS "source archive: ${OUT}/${NAME}.zip")
