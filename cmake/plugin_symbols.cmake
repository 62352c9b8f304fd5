# Fails when the symbols of FILE (a shared object, demangled by nm) include any of the command-line
# tool's: its namespace (its verbs, the send verb's scripts), CLI11, nlohmann-json or nettle. The
# GStreamer plugin links the client library only, so none of them belong in it.
#   FILE  the shared object
#   NM    the nm program
foreach(var FILE NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "plugin_symbols: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -C ${FILE} OUTPUT_VARIABLE symbols ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "plugin_symbols: ${NM} -C ${FILE} failed: ${error}")
endif()

# Each family of the tool's symbols, by what its names hold.
set(families "the tool's namespace=tool::" "CLI11=CLI::" "nlohmann-json=nlohmann::" "nettle=nettle_")
set(found "")
string(REPLACE "\n" ";" lines "${symbols}")
foreach(family IN LISTS families)
  string(REGEX REPLACE "=.*" "" name "${family}")
  string(REGEX REPLACE "^[^=]*=" "" text "${family}")
  set(count 0)
  set(first "")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${text}" at)
    if(at GREATER_EQUAL 0)
      math(EXPR count "${count} + 1")
      if(first STREQUAL "")
        set(first "${line}")
      endif()
    endif()
  endforeach()
  if(count GREATER 0)
    string(APPEND found "  ${name} (${count} symbols), the first: ${first}\n")
  endif()
endforeach()

if(found)
  message(FATAL_ERROR "${FILE} holds symbols of the command-line tool:\n${found}")
endif()
