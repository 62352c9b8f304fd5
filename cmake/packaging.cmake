# A Debian package of the installed tree (cpack -G DEB in the build folder). The shared
# libraries' dependencies are worked out by dpkg-shlibdeps; the platform library is the
# package's own, in its private folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvcap)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video capture driver for the emulated graphics board, with its platform and tools")
set(CPACK_PACKAGE_DESCRIPTION "A 16-bit Video for Windows capture driver, run on its own platform layer against an\n emulated graphics board, with a command-line tool that captures video and stills from it.")
set(CPACK_PACKAGE_CONTACT "orvcap developers <orvcap@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
include(CPack)
