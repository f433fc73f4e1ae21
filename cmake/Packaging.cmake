# A Debian package of the installed tree: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VENDOR "Kestrin developers")
set(CPACK_PACKAGE_CONTACT "Kestrin developers <kestrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Flash programmer for KORVAN-VX7X DSP boards over a serial line, with a simulated board")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrin writes a COFF program into the on-chip flash of a KORVAN-VX7X DSP over a serial\n\
port: kestrin (desktop program), kestrin-cli (command line, for scripts and production\n\
benches) and kestrin-sim (a simulated board on a pseudo-terminal).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestrin)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link are found by dpkg-shlibdeps from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
