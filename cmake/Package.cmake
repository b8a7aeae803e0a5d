# The Debian package: `cpack` in a build folder (scripts/package.sh does it all) makes
# korvel_<version>_<arch>.deb from the install rules, for /usr. Its dependencies are the libraries
# the program links, found by dpkg-shlibdeps, and the fonts the program draws its Windows fonts
# with (ui/Fonts.cpp): Liberation Sans for Tahoma, DejaVu Sans for Lucida Sans Unicode.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel developers")
set(CPACK_PACKAGE_CONTACT "Korvel developers <korvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small chat for a local network through one shared file")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvel is a chat for people on one local network that needs no server: every instance\n\
points at one shared folder (a Samba or NFS share), and people talk through one plain-text\n\
history file in it (Windows-1251 text with CR LF line breaks).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2, fonts-dejavu-core")

include(CPack)
