# lumbo.exe's icon and version resources, compiled by MinGW's windres. The icon holds the
# desktop icons' sizes as show-data draws them (cmake/install.cmake); the largest stays PNG.
enable_language(RC)
find_program(SHOW_ICOTOOL icotool REQUIRED)
set(show_windows_icon ${CMAKE_BINARY_DIR}/lumbo.ico)
set(show_icon_small ${show_icon_files})
list(FILTER show_icon_small EXCLUDE REGEX "/256x256/")
set(show_icon_large ${show_icon_files})
list(FILTER show_icon_large INCLUDE REGEX "/256x256/")
add_custom_command(
  OUTPUT ${show_windows_icon}
  COMMAND ${SHOW_ICOTOOL} -c -o ${show_windows_icon} ${show_icon_small} --raw=${show_icon_large}
  DEPENDS ${show_icon_files}
  COMMENT "Packing the Windows icon"
  VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumbo.rc.in ${CMAKE_BINARY_DIR}/lumbo.rc @ONLY)
target_sources(show PRIVATE ${CMAKE_BINARY_DIR}/lumbo.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/lumbo.rc PROPERTIES OBJECT_DEPENDS ${show_windows_icon})
