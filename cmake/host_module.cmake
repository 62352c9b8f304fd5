# The host programs' own modules (win16/host/host_module.h): shared objects loaded on first use, built
# beside the platform library and installed in the module folder with it, where their loaders look
# for them. A module exports only its two entry functions: its own code is hidden, and so is what it
# takes from the static libraries it links. Every symbol is resolved when it is linked
# (ORVCAP_MODULE_NO_UNDEFINED).
#
#   orvcap_host_module(TARGET FILE_NAME SOURCES source... LIBRARIES library...)
function(orvcap_host_module target file_name)
  cmake_parse_arguments(PARSE_ARGV 2 MODULE "" "" "SOURCES;LIBRARIES")
  add_library(${target} MODULE ${MODULE_SOURCES})
  target_link_libraries(${target} PRIVATE ${MODULE_LIBRARIES})
  target_link_options(${target} PRIVATE ${ORVCAP_MODULE_NO_UNDEFINED} -Wl,--as-needed -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${file_name} PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin CXX_VISIBILITY_PRESET hidden
    BUILD_RPATH "${PROJECT_BINARY_DIR}/bin" INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${ORVCAP_INSTALL_MODULEDIR})
endfunction()
