# Writes the tool's man page with help2man from the tool's own help texts: its --help, and a
# section holding the help of every verb it lists and of the board options (orvcap help TOPIC);
# then the sections of SECTIONS (examples, files, environment, see also), with @MODULEDIR@ the
# module folder under the install prefix.
# Run as: cmake -DTOOL=... -DHELP2MAN=... -DVERSION=... -DSECTIONS=... -DMODULEDIR=... -DOUTPUT=... -P man_page.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE tool_help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed: ${status}")
endif()
# The verbs are the lines "  NAME  summary" between "verbs:" and the next blank line.
string(REGEX MATCH "verbs:\n(  [^\n]+\n)+" verb_lines "${tool_help}")
string(REGEX MATCHALL "\n  [a-z]+ " verb_names "${verb_lines}")
set(topics "")
foreach(name IN LISTS verb_names)
  string(STRIP "${name}" name)
  list(APPEND topics ${name})
endforeach()
list(APPEND topics board)

set(include "[VERBS AND BOARD OPTIONS]\n")
foreach(topic IN LISTS topics)
  execute_process(COMMAND ${TOOL} help ${topic} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${topic} failed: ${status}")
  endif()
  # As roff text: backslashes escaped, no line taken for a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND include ".SS ${topic}\n.nf\n${text}.fi\n")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/orvcap.h2m "${include}")
file(READ ${SECTIONS} sections)
string(REPLACE "@MODULEDIR@" "${MODULEDIR}" sections "${sections}")
file(WRITE ${folder}/orvcap_sections.h2m "${sections}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --version-string=${VERSION} --include=${folder}/orvcap.h2m --include=${folder}/orvcap_sections.h2m
          "--name=video capture from the emulated graphics board through the ORVCAP driver" --output=${OUTPUT} ${TOOL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${status}")
endif()
