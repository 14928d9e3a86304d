# Installed layout and the Debian package: bin/orlim-board, its resource
# folder, the desktop entry that handles orlim:// links, and hicolor icons
# rasterised from one source image at build time.
include(GNUInstallDirs)

set(BOARD_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(BOARD_RESOURCE_DESTINATION "${CMAKE_INSTALL_DATADIR}/orlim-board")
set(BOARD_BUNDLED_CLI "" CACHE FILEPATH
    "The command-line tool to ship in the resource folder: the program orlim or the archive orlim-cli.tar.gz (empty: none)")

# The resource folder sits beside bin/ (share/orlim-board); the board finds
# the shipped tool in its orlim-cli folder.
if(BOARD_BUNDLED_CLI)
  get_filename_component(board_cli_name "${BOARD_BUNDLED_CLI}" NAME)
  if(NOT board_cli_name STREQUAL "orlim" AND NOT board_cli_name STREQUAL "orlim-cli.tar.gz")
    message(FATAL_ERROR "BOARD_BUNDLED_CLI must name a file called orlim or orlim-cli.tar.gz, not ${board_cli_name}")
  endif()
  if(board_cli_name STREQUAL "orlim")
    install(PROGRAMS "${BOARD_BUNDLED_CLI}" DESTINATION "${BOARD_RESOURCE_DESTINATION}/orlim-cli")
  else()
    install(FILES "${BOARD_BUNDLED_CLI}" DESTINATION "${BOARD_RESOURCE_DESTINATION}/orlim-cli")
  endif()
endif()

install(FILES "${BOARD_PACKAGING_DIR}/orlim-board.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# 32, 128 and 256 (128 at twice the density) pixels square, as the window
# shell's bundle names them.
find_program(BOARD_RSVG_CONVERT rsvg-convert)
if(BOARD_RSVG_CONVERT)
  set(board_icon_source "${BOARD_PACKAGING_DIR}/orlim-board.svg")
  set(board_icon_files)
  foreach(size 32 128 256)
    set(png "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/orlim-board.png")
    add_custom_command(
      OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}"
      COMMAND "${BOARD_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${board_icon_source}"
      DEPENDS "${board_icon_source}"
      COMMENT "Rasterising the ${size}px icon")
    list(APPEND board_icon_files "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_target(board_icons ALL DEPENDS ${board_icon_files})
  install(FILES "${board_icon_source}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): the icons are not built or installed")
endif()

# The Debian package. Its dependencies come from the libraries the executable
# links (dpkg-shlibdeps); the desktop and icon caches are refreshed by the
# triggers of desktop-file-utils and the icon theme, so it needs no scripts.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orlim-board")
set(CPACK_PACKAGE_VENDOR "Orlim")
set(CPACK_PACKAGE_CONTACT "Orlim maintainers <board@orlim.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "orlim orchestrator UI")
set(CPACK_PACKAGE_DESCRIPTION "The operator's desktop console of the Orlim orchestrator.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# A build with line tables only has stripped its executables down to them
# already; a full strip here would take the throw sites out of crash records.
if(BOARD_LINE_TABLES_ONLY)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opening links and folders goes through xdg-open; HTTPS (updates) through glib-networking.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, glib-networking")
include(CPack)
