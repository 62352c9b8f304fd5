# Fails when a file of a layered folder includes a header of a folder above it.
#   ROOTS   folders whose subfolders are the layers (each scanned the same way), comma-separated
#   PREFIX  what an include may name before the layer's folder (e.g. "win16/"); an include names a
#           layer with it or without it. Not set: an include names a layer by its folder alone
#   ORDER   the layers' folder names, top first, comma-separated: a layer may include itself and
#           those after it
# An include of a name that is not in ORDER (another target's header) is not looked at.
foreach(var ROOTS ORDER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "include_layers: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" ROOTS "${ROOTS}")
string(REPLACE "," ";" ORDER "${ORDER}")
string(LENGTH "${PREFIX}" prefix_length)
set(upward "")
foreach(root IN LISTS ROOTS)
  set(rank 0)
  foreach(layer IN LISTS ORDER)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" includes REGEX "^#include \"[a-z0-9_]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
        set(named "${header}")
        if(prefix_length GREATER 0)
          string(FIND "${named}" "${PREFIX}" at)
          if(at EQUAL 0)
            string(SUBSTRING "${named}" ${prefix_length} -1 named)
          endif()
        endif()
        string(REGEX REPLACE "/.*" "" target "${named}")
        list(FIND ORDER "${target}" target_rank)
        if(target_rank GREATER_EQUAL 0 AND target_rank LESS rank)
          file(RELATIVE_PATH name "${root}" "${file}")
          string(APPEND upward "  ${name} includes ${header}\n")
        endif()
      endforeach()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
endforeach()

if(upward)
  string(REPLACE ";" " > " order_text "${ORDER}")
  message(FATAL_ERROR "An include points up (order: ${order_text}):\n${upward}")
endif()
