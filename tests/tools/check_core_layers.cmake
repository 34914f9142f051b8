# SPDX-License-Identifier: Apache-2.0
# Runs the core include-order check (CHECK) on small trees, one per case,
# made under WORK: legal includes pass; an include of a later folder, a
# folder outside the order and a relative include that leaves its folder
# each fail the check with the file named.
#
# Usage: cmake -DCHECK=<CheckCoreLayers.cmake> -DWORK=<scratch folder> -P check_core_layers.cmake
set(order "low:mid:high")
# Each case: name | file | its text | expected ("ok" or a text the failure names).
set(cases
  "legal|core/mid/A.cpp|#include \"core/mid/A.h\"\n#include \"core/low/B.h\"\n#include <wx/string.h>\n#include \"A.h\"\n|ok"
  "later folder|core/low/A.h|#pragma once\n#include \"core/high/C.h\"\n|core/low/A.h includes core/high/C.h"
  "angle brackets and spaces|core/mid/A.cpp|  #  include <core/high/C.h>\n|core/mid/A.cpp includes core/high/C.h"
  "folder outside the order|core/extra/A.h|#pragma once\n|core/extra has no place"
  "relative include|core/mid/A.cpp|#include \"../high/C.h\"\n|a relative include leaving its folder"
  "commented out|core/low/A.h|// #include \"core/high/C.h\"\n|ok")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 text)
  list(GET fields 3 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${file}" "${text}")
  file(WRITE "${root}/core/high/C.h" "#pragma once\n#include \"core/low/B.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DLAYERS=${order} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      string(APPEND failures "\n${name}: refused a legal tree:\n${out}")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "\n${name}: passed")
  else()
    string(FIND "${out}" "${expected}" at)
    if(at LESS 0)
      string(APPEND failures "\n${name}: failed without naming \"${expected}\":\n${out}")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
