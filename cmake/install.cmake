# Installing the show: `cmake --install build --prefix P` and `cpack -G DEB` in the build tree.
#   P/bin/lumbo, P/bin/lumbo-capture, P/bin/lumbo-data
#   P/share/lumbo/            the three data files (the show finds them from bin/../share/lumbo)
#   P/share/applications/, P/share/metainfo/, P/share/icons/hicolor/, P/share/man/man1, man6/
# In the build tree the programs keep their targets' names: show, show-capture, show-data.
include(GNUInstallDirs)
set(SHOW_INSTALLED_NAME lumbo)
set(SHOW_APP_ID io.github.lumbo_port.lumbo)
set(show_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(show_data_dir ${CMAKE_BINARY_DIR}/data)

# The icons, drawn by show-data from the logo picture.
set(show_icon_dir ${CMAKE_BINARY_DIR}/icons)
set(show_icon_files)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND show_icon_files ${show_icon_dir}/hicolor/${size}x${size}/apps/${SHOW_INSTALLED_NAME}.png)
endforeach()
add_custom_command(
  OUTPUT ${show_icon_files}
  COMMAND show-data icons ${show_icon_dir} ${SHOW_INSTALLED_NAME}
  DEPENDS show-data
  COMMENT "Drawing the desktop icons"
  VERBATIM)
# The manual pages, compressed as Debian keeps them (no time stamp: the same bytes each build).
set(show_man_pages)
foreach(page ${SHOW_INSTALLED_NAME}.6 ${SHOW_INSTALLED_NAME}-capture.1 ${SHOW_INSTALLED_NAME}-data.1)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${show_packaging}/${page} ${compressed}
    DEPENDS ${show_packaging}/${page}
    VERBATIM)
  list(APPEND show_man_pages ${compressed})
endforeach()
set(show_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${show_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${show_packaging}/changelog ${show_changelog}
  DEPENDS ${show_packaging}/changelog
  VERBATIM)
add_custom_target(show_install_files ALL DEPENDS ${show_icon_files} ${show_man_pages} ${show_changelog})

# Each program installed under its installed name. A renamed program is not stripped by
# `--strip` (or CPack) as targets are: strip it here.
foreach(program show:${SHOW_INSTALLED_NAME} show-capture:${SHOW_INSTALLED_NAME}-capture
        show-data:${SHOW_INSTALLED_NAME}-data)
  string(REPLACE ":" ";" program ${program})
  list(GET program 0 target)
  list(GET program 1 installed)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME ${installed}${CMAKE_EXECUTABLE_SUFFIX})
  if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${installed}${CMAKE_EXECUTABLE_SUFFIX}\")
endif()")
  endif()
endforeach()
install(FILES ${show_data_dir}/data.dat ${show_data_dir}/introtxt.txt "${show_data_dir}/lumbo(c).s3m"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${SHOW_INSTALLED_NAME})
install(DIRECTORY ${show_icon_dir}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${show_packaging}/${SHOW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${show_packaging}/${SHOW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page ${show_man_pages})
  string(REGEX REPLACE ".*\\.([0-9])\\.gz$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${show_packaging}/copyright ${show_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${SHOW_INSTALLED_NAME})

# The Debian package. Its runtime dependencies come from dpkg-shlibdeps over the binaries.
set(SHOW_PACKAGE_MAINTAINER "Lumbo port developers <lumbo-port@example.org>" CACHE STRING
    "The Debian package's Maintainer field")
set(CPACK_PACKAGE_NAME ${SHOW_INSTALLED_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumbo port developers")
set(CPACK_PACKAGE_CONTACT ${SHOW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "short 1990s PC intro with music, ported to SDL2")
set(CPACK_PACKAGE_DESCRIPTION
    "A faithful port of a short 1990s PC audiovisual intro. A text-mode menu asks
whether to play with music, then six scenes play in 320x200 graphics to a
Scream Tracker 3 soundtrack: a throbbing logo, a mosaic, a picture settling
out of noise, sliding title bars, a page of text to scroll, and the credits.
.
Also included are lumbo-capture, which records the show frame by frame without
a window, and lumbo-data, which makes and inspects the show's data files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Section misc, not games: Debian's games live in /usr/games, and the show is a command in bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
