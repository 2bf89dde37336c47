# Installing the show: `cmake --install build --prefix P` (debian/rules does it for the package).
#   P/bin/lumbo, P/bin/lumbo-capture, P/bin/lumbo-data      (SHOW_INSTALL_BINDIR)
#   P/share/lumbo/            the three data files          (SHOW_INSTALL_DATADIR)
#   P/share/applications/, P/share/metainfo/, P/share/icons/hicolor/, P/share/man/man1, man6/
# In the build tree the programs keep their targets' names: show, show-capture, show-data.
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
# The pages name the data folder of this layout.
set(show_man_pages)
cmake_path(ABSOLUTE_PATH SHOW_INSTALL_DATADIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE
           SHOW_INSTALLED_DATA)
foreach(page ${SHOW_INSTALLED_NAME}.6 ${SHOW_INSTALLED_NAME}-capture.1 ${SHOW_INSTALLED_NAME}-data.1)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  configure_file(${show_packaging}/${page} ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_BINARY_DIR}/packaging/${page} ${compressed}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}
    VERBATIM)
  list(APPEND show_man_pages ${compressed})
endforeach()
set(show_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${show_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/debian/changelog ${show_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog
  VERBATIM)
add_custom_target(show_install_files ALL DEPENDS ${show_icon_files} ${show_man_pages} ${show_changelog})

# Each program installed under its installed name. A renamed program is not stripped by
# `--strip` as targets are: strip it here.
foreach(program show:${SHOW_INSTALLED_NAME} show-capture:${SHOW_INSTALLED_NAME}-capture
        show-data:${SHOW_INSTALLED_NAME}-data)
  string(REPLACE ":" ";" program ${program})
  list(GET program 0 target)
  list(GET program 1 installed)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${SHOW_INSTALL_BINDIR}
          RENAME ${installed}${CMAKE_EXECUTABLE_SUFFIX})
  if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SHOW_INSTALL_BINDIR}/${installed}${CMAKE_EXECUTABLE_SUFFIX}\")
endif()")
  endif()
endforeach()
install(FILES ${show_data_dir}/data.dat ${show_data_dir}/introtxt.txt "${show_data_dir}/lumbo(c).s3m"
        DESTINATION ${SHOW_INSTALL_DATADIR})
install(DIRECTORY ${show_icon_dir}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${show_packaging}/${SHOW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${show_packaging}/${SHOW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page ${show_man_pages})
  string(REGEX REPLACE ".*\\.([0-9])\\.gz$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${show_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${SHOW_INSTALLED_NAME})

