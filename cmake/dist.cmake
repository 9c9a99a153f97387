# The distributable: a ZIP laid out as users install plug-ins into the
# client's folder (Plugins/ and Docs/), made by CPack from the install rules
# below. `cpack --config <build>/CPackConfig.cmake` (or the `package` target)
# writes dist/Facetrove-Ledgerlift-<version>-win32.zip (win64 for a 64-bit build).

# The two plug-ins, and the optional image libraries that Facetrove looks
# for beside itself. The import libraries of the DLLs are of no use to the
# client and stay out.
# This file is included before the plug-ins' folders are read: the rule is
# made once the whole project is.
function(dist_install_plugins)
  install(TARGETS facetrove ledgerlift pictoforge png2dib
          RUNTIME DESTINATION Plugins
          ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dist_install_plugins)
# The texts that Facetrove's UninstallEx removes again, and the importer's readme.
set(dist_docs
  ${CMAKE_SOURCE_DIR}/docs/Facetrove_readme.txt
  ${CMAKE_SOURCE_DIR}/docs/Facetrove_changelog.txt
  ${CMAKE_SOURCE_DIR}/docs/langpack_Facetrove.txt
  ${CMAKE_SOURCE_DIR}/docs/Ledgerlift_readme.txt)
install(FILES ${dist_docs} DESTINATION Docs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dist_system win64)
else()
  set(dist_system win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Facetrove-Ledgerlift)
set(CPACK_PACKAGE_VENDOR "Facetrove team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Facetrove (avatar history) and Ledgerlift (ICQCorp 98 import) for Miranda IM")
# The avatar plug-in's version names the release.
set(CPACK_PACKAGE_VERSION 1.0.0.14)
set(CPACK_SYSTEM_NAME ${dist_system})
set(dist_archive ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${dist_system})
set(CPACK_PACKAGE_FILE_NAME ${dist_archive})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/dist)
# Unpacked straight into the client's folder: no enclosing folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# The build keeps debug information; the shipped DLLs do without it.
set(CPACK_STRIP_FILES ON)
include(CPack)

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

# The layout: the install tree of this build, and the archive once cpack has
# made it.
add_test(NAME dist_layout
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DARCHIVE=${CMAKE_SOURCE_DIR}/dist/${dist_archive}.zip
    -P ${CMAKE_SOURCE_DIR}/cmake/check_dist.cmake)
