# cmake -DROOT=<checkout> -DLAYERS="<unit;unit;...>" [-DEXCEPTIONS="<file>><target>;..."] -P CheckLayers.cmake
# Every `#include "<folder>/..."` of a source under src/ must name a unit listed
# before the including file's own unit. A unit is a folder of src/ or a
# subfolder listed on its own (such as roles/records or ui/kit); a file belongs
# to the longest unit its path starts with. EXCEPTIONS names the upward includes
# still allowed, as "<file>><included file>" with both paths below src/. Exits
# with an error listing each other include that reaches up and each exception
# that no longer reaches up.
cmake_minimum_required(VERSION 3.20)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "CheckLayers: ROOT and LAYERS are required")
endif()

# The unit a path below src/ belongs to, or "" when no listed unit holds it.
function(unit_of path out)
  set(best "")
  set(best_length 0)
  foreach(unit IN LISTS LAYERS)
    string(LENGTH "${unit}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${unit}/" AND length GREATER best_length)
      set(best "${unit}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(rank 0)
foreach(unit IN LISTS LAYERS)
  string(REPLACE "/" "__" key "${unit}")
  set(rank_${key} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

set(unused_exceptions ${EXCEPTIONS})

file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  unit_of("${source}" own)
  if(own STREQUAL "")
    string(APPEND faults "\n  src/${source}: its folder is not in the layers (TAMSEL_FOLDERS, TAMSEL_UI_LAYERS)")
    continue()
  endif()
  string(REPLACE "/" "__" own_key "${own}")
  file(STRINGS "${ROOT}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
    if(NOT EXISTS "${ROOT}/src/${target}")
      continue()  # a Qt or system header written with quotes
    endif()
    unit_of("${target}" other)
    if(other STREQUAL "" OR other STREQUAL own)
      continue()
    endif()
    string(REPLACE "/" "__" other_key "${other}")
    if(rank_${other_key} GREATER rank_${own_key})
      if("${source}>${target}" IN_LIST EXCEPTIONS)
        list(REMOVE_ITEM unused_exceptions "${source}>${target}")
        continue()
      endif()
      string(APPEND faults "\n  src/${source} (${own}) includes ${target} (${other}, a later layer)")
    endif()
  endforeach()
endforeach()

foreach(exception IN LISTS unused_exceptions)
  string(APPEND faults "\n  ${exception}: a known exception that no longer reaches up; remove it from TAMSEL_LAYER_EXCEPTIONS")
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that reach up the layers:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "Layers hold over ${count} sources")
