# `cpack` makes a Debian package of the three programs and their manual
# pages: the programs in /usr/games, the pages in /usr/share/man/man6.
# The libraries it needs are found by dpkg-shlibdeps (Debian package
# dpkg-dev) from the programs themselves: none when they are linked
# statically, as they are by default.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seabattle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sea battle developers <seabattle@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "hidden ships and bombing on a 10 x 10 sea, in the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two console games of hidden ships and bombing on a 10 x 10 sea: solo,
one player against the computer, and client, 1 to 8 players who each run
a copy in one shared game folder (on one machine, or in a folder shared
between machines). newgame sets up such a folder.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
