# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Everything linked into a file that users get is compiled against XP's API
# as that file is: a static or object library that a SHIPPED_FOR_XP target
# links (directly, through other libraries, or as $<TARGET_OBJECTS:...>)
# must set SHIPPED_FOR_XP too, or the configuration stops and names it.
# Checked once the whole project is read.

function(shipped_for_xp_targets_in directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    shipped_for_xp_targets_in(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets whose code `target` takes in: the libraries it links and the
# object libraries whose objects are among its sources.
function(shipped_for_xp_linked target out)
  get_target_property(type ${target} TYPE)
  set(linked)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND linked ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(item IN LISTS libraries interface)
    # Names only: generator expressions, directory markers and system libraries are no targets.
    if(item AND NOT item MATCHES "^(\\$<|::@)" AND TARGET ${item})
      list(APPEND linked ${item})
    endif()
  endforeach()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

function(check_shipped_for_xp)
  shipped_for_xp_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(shipped IN LISTS targets)
    get_target_property(xp ${shipped} SHIPPED_FOR_XP)
    get_target_property(type ${shipped} TYPE)
    if(NOT xp OR NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    set(seen)
    shipped_for_xp_linked(${shipped} pending)
    while(pending)
      list(POP_FRONT pending library)
      if(library IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${library})
      get_target_property(library_type ${library} TYPE)
      get_target_property(library_xp ${library} SHIPPED_FOR_XP)
      if(library_type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$" AND NOT library_xp)
        message(FATAL_ERROR "${library} is linked into ${shipped}, which users get, but is not compiled "
                            "against Windows XP's API: set SHIPPED_FOR_XP on it")
      endif()
      shipped_for_xp_linked(${library} more)
      list(APPEND pending ${more})
    endwhile()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL check_shipped_for_xp)
