# Installing the show: `cmake --install build --prefix P` (debian/rules does it for the package).
#   P/bin/lumbo, P/bin/lumbo-capture, P/bin/lumbo-data      (LUMBO_INSTALL_BINDIR)
#   P/share/lumbo/            the three data files          (LUMBO_INSTALL_DATADIR)
#   P/share/applications/, P/share/metainfo/, P/share/icons/hicolor/, P/share/man/man1, man6/
set(LUMBO_INSTALLED_NAME lumbo)
set(LUMBO_APP_ID io.github.lumbo_port.lumbo)
set(show_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(show_data_dir ${CMAKE_BINARY_DIR}/data)

# The icons, drawn by lumbo-data from the logo picture.
set(show_icon_dir ${CMAKE_BINARY_DIR}/icons)
set(show_icon_files)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND show_icon_files ${show_icon_dir}/hicolor/${size}x${size}/apps/${LUMBO_INSTALLED_NAME}.png)
endforeach()
add_custom_command(
  OUTPUT ${show_icon_files}
  COMMAND lumbo-data icons ${show_icon_dir} ${LUMBO_INSTALLED_NAME}
  DEPENDS lumbo-data
  COMMENT "Drawing the desktop icons"
  VERBATIM)
# The manual pages, compressed as Debian keeps them (no time stamp: the same bytes each build).
# The pages name the data folder of this layout.
set(show_man_pages)
cmake_path(ABSOLUTE_PATH LUMBO_INSTALL_DATADIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE
           LUMBO_INSTALLED_DATA)
foreach(page ${LUMBO_INSTALLED_NAME}.6 ${LUMBO_INSTALLED_NAME}-capture.1 ${LUMBO_INSTALLED_NAME}-data.1)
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

# The programs, installed under the build tree's names.
install(TARGETS lumbo lumbo-capture lumbo-data RUNTIME DESTINATION ${LUMBO_INSTALL_BINDIR})
install(FILES ${show_data_dir}/data.dat ${show_data_dir}/introtxt.txt "${show_data_dir}/lumbo(c).s3m"
        DESTINATION ${LUMBO_INSTALL_DATADIR})
install(DIRECTORY ${show_icon_dir}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${show_packaging}/${LUMBO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${show_packaging}/${LUMBO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page ${show_man_pages})
  string(REGEX REPLACE ".*\\.([0-9])\\.gz$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${show_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LUMBO_INSTALLED_NAME})

