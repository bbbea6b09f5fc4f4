# `cpack` makes a Debian package of the three programs and their manual
# pages: the programs in /usr/games and the pages in /usr/share/man/man6,
# under names that carry the package's (seabattle-solo, seabattle-client,
# seabattle-newgame), since names as short as the build's would collide
# with other packages' commands. The package holds what Debian's policy
# asks of one: a copyright file, a changelog and a description; its
# lintian overrides say why the programs are linked statically.
# The libraries it needs are found by dpkg-shlibdeps (Debian package
# dpkg-dev) from the programs themselves: none when they are linked
# statically, as they are by default.
set(SEABATTLE_MAINTAINER
    "Sea Battle Developers <seabattle@users.noreply.github.com>"
    CACHE STRING "The Debian package's maintainer, a name and an address")
# Folders that the install makes are 0755 whatever the umask, as a package's.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# The programs under the package's names, stripped as the package wants
# them when the install strips (cpack does): a renamed install is not a
# target's, which CMake would strip itself. The compiler's .comment note
# goes too: nothing reads it.
foreach(program solo client newgame)
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION games
          RENAME seabattle-${program})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/seabattle-${program}\")
    endif()")
endforeach()

# The copyright file, the changelog (compressed, as policy asks) and the
# lintian overrides, under /usr/share.
set(debiandir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${debiandir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${debiandir}/changelog @ONLY)
add_custom_command(OUTPUT ${debiandir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${debiandir}/changelog
  DEPENDS ${debiandir}/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(debianchangelog ALL DEPENDS ${debiandir}/changelog.gz)
install(FILES ${debiandir}/copyright ${debiandir}/changelog.gz
        DESTINATION share/doc/seabattle)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME seabattle)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seabattle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SEABATTLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SEABATTLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "hidden ships and bombing on a 10 x 10 sea, in the terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two console games of hidden ships and bombing on a 10 x 10 sea:
seabattle-solo, one player against the computer, and seabattle-client,
1 to 8 players who each run a copy in one shared game folder (on one
machine, or in a folder shared between machines). seabattle-newgame sets
up such a folder.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
