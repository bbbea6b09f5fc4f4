# `cpack` in the Windows build makes one zip: solo.exe, client.exe,
# newgame.exe and README.txt, side by side at the top of the archive. The
# README is the Windows players' own (docs/README-windows.txt): plain text
# that Notepad opens, with nothing of the build or of pictures that the zip
# does not hold.
install(TARGETS solo client newgame RUNTIME DESTINATION . COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION .
  RENAME README.txt COMPONENT windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME seabattle)
set(CPACK_PACKAGE_FILE_NAME seabattle-${PROJECT_VERSION}-windows-x64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
