# SPDX-License-Identifier: Apache-2.0
# Fails when a file of a core folder includes a core header of a folder that
# stands after its own in the folders' order, or when a core file lies in a
# folder that has no place in it.  The libraries' link order cannot catch a
# header-only include, so the build runs this before compiling the core.
#
# Usage: cmake -DROOT=<folder that holds core/> -DLAYERS=crypto:io:... -P CheckCoreLayers.cmake
# LAYERS: the folders from the lowest up, separated by colons.
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DLAYERS=a:b:c -P CheckCoreLayers.cmake")
endif()
string(REPLACE ":" ";" layers "${LAYERS}")

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/core/*.h" "${ROOT}/core/*.cpp")
list(SORT files)
set(problems "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "^core/([^/]+)/")
    string(APPEND problems "\n  ${file}: a core file outside the core folders")
    continue()
  endif()
  set(own "${CMAKE_MATCH_1}")
  list(FIND layers "${own}" ownPlace)
  if(ownPlace LESS 0)
    string(APPEND problems "\n  ${file}: core/${own} has no place in the order ${LAYERS}")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](core/([^/\">]+)/[^\">]*)")
      set(header "${CMAKE_MATCH_1}")
      list(FIND layers "${CMAKE_MATCH_2}" place)
      if(place LESS 0 OR place GREATER ownPlace)
        string(APPEND problems "\n  ${file} includes ${header}: core/${own} may include only the folders up to itself in ${LAYERS}")
      endif()
    elseif(line MATCHES "\\.\\./")
      string(APPEND problems "\n  ${file}: a relative include leaving its folder (${line}); name core headers as \"core/<folder>/...\"")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Core folders include a folder that stands after them:${problems}")
endif()
