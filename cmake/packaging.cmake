# The vendor tools as a Debian package: `cpack -G DEB` in the build tree makes
# korvane-pack_<version>_<arch>.deb with korvane-pack, its man page and the
# simulated printer. Its dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME korvane-pack)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds Korvane printer firmware update executables")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "korvane-pack appends a scrambled firmware package (printer name, firmware version,\n"
    "model key, licence text and image) to a copy of the korvane updater program,\n"
    "shows what an update executable holds and unpacks its image.\n"
    "korvane-simulated-printer stands in for a printer in vendors' own tests.")
set(CPACK_PACKAGE_CONTACT "Korvane developers <korvane@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The simulated printer is a script; only it needs these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-pyftpdlib")
set(CPACK_COMPONENTS_ALL pack)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_GENERATOR DEB)
include(CPack)
