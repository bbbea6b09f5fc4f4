# `cpack` in the Windows build makes one zip: solo.exe, client.exe,
# newgame.exe, README.txt, LICENSE.txt and LICENSE-MinGW-w64.txt, side by
# side at the top of the archive. The README is the Windows players' own
# (docs/README-windows.txt): plain text that Notepad opens, with nothing of
# the build or of pictures that the zip does not hold.
install(TARGETS solo client newgame RUNTIME DESTINATION . COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION .
  RENAME README.txt COMPONENT windows)

# The licences: the game's own (MIT), and those of the MinGW-w64 runtime
# and its threads library winpthreads, which the statically linked .exe
# files carry and whose notices must go with them: the copyright file of
# the cross toolchain's Debian package, which holds them all (ZPL-2.1,
# Expat and others).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
  RENAME LICENSE.txt COMPONENT windows)
find_file(MINGW_COPYRIGHT copyright
  PATHS /usr/share/doc/mingw-w64-x86-64-dev /usr/share/doc/mingw-w64-common
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(MINGW_COPYRIGHT)
  install(FILES ${MINGW_COPYRIGHT} DESTINATION .
    RENAME LICENSE-MinGW-w64.txt COMPONENT windows)
else()
  message(WARNING "The licences of the MinGW-w64 runtime were not found "
    "(set MINGW_COPYRIGHT to its copyright file): the zip goes without them")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME seabattle)
set(CPACK_PACKAGE_FILE_NAME seabattle-${PROJECT_VERSION}-windows-x64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
