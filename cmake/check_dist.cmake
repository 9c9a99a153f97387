# Checks the distributable's layout: installs the build into a scratch folder
# and compares the files with the expected list; when the archive exists,
# compares its entries too. Run with -DBUILD_DIR=... -DARCHIVE=... -P.
set(expected
  Docs/Facetrove_changelog.txt
  Docs/Facetrove_readme.txt
  Docs/Ledgerlift_readme.txt
  Docs/langpack_Facetrove.txt
  Plugins/Pictoforge.dll
  Plugins/facetrove.dll
  Plugins/ledgerlift.dll
  Plugins/png2dib.dll)

function(compare what actual)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n  holds    ${actual}\n  expected ${expected}")
  endif()
  message(STATUS "${what}: ${actual}")
endfunction()

set(stage ${BUILD_DIR}/dist-check)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB_RECURSE files RELATIVE ${stage} ${stage}/*)
compare("install tree" "${files}")
# The shipped readmes and template are the project's own, byte for byte.
foreach(doc Facetrove_readme.txt Facetrove_changelog.txt langpack_Facetrove.txt Ledgerlift_readme.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${stage}/Docs/${doc} ${CMAKE_CURRENT_LIST_DIR}/../docs/${doc}
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "Docs/${doc} differs from docs/${doc}")
  endif()
endforeach()
file(REMOVE_RECURSE ${stage})

if(EXISTS ${ARCHIVE})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ARCHIVE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${ARCHIVE}")
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  set(archived)
  foreach(e IN LISTS entries)
    # Folder entries end with a slash; only files count.
    if(e AND NOT e MATCHES "/$")
      list(APPEND archived ${e})
    endif()
  endforeach()
  compare("${ARCHIVE}" "${archived}")
else()
  message(STATUS "${ARCHIVE} not made yet: only the install tree was checked")
endif()
