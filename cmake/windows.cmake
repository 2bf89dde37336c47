# Each program's icon, version sheet and application manifest, compiled by MinGW's windres. The icon holds the
# desktop icons' sizes as lumbo-data draws them (cmake/install.cmake); the largest stays PNG.
enable_language(RC)
find_program(LUMBO_ICOTOOL icotool REQUIRED)
set(show_windows_icon ${CMAKE_BINARY_DIR}/lumbo.ico)
set(show_icon_small ${show_icon_files})
list(FILTER show_icon_small EXCLUDE REGEX "/256x256/")
set(show_icon_large ${show_icon_files})
list(FILTER show_icon_large INCLUDE REGEX "/256x256/")
add_custom_command(
  OUTPUT ${show_windows_icon}
  COMMAND ${LUMBO_ICOTOOL} -c -o ${show_windows_icon} ${show_icon_small} --raw=${show_icon_large}
  DEPENDS ${show_icon_files}
  COMMENT "Packing the Windows icon"
  VERBATIM)
# lumbo-data runs at build time to draw the icon, so the lumbo-data.exe shipped is a second link
# of it, lumbo-data-release, with the resources.
add_executable(lumbo-data-release ${CMAKE_SOURCE_DIR}/tools/data/main.cpp)
target_link_libraries(lumbo-data-release PRIVATE showdata backend_headless)
set_target_properties(lumbo-data-release PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/data)
foreach(program lumbo:lumbo:Lumbo,\ a\ short\ 1990s\ PC\ intro\ with\ music
        lumbo-capture:lumbo-capture:Lumbo's\ show\ written\ out\ frame\ by\ frame
        lumbo-data-release:lumbo-data:Lumbo's\ data\ files\ made\ and\ inspected)
  string(REPLACE ":" ";" program "${program}")
  list(GET program 0 target)
  list(GET program 1 rc_program)
  list(GET program 2 rc_description)
  set(rc_manifest ${CMAKE_BINARY_DIR}/${rc_program}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/lumbo.manifest.in ${rc_manifest} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/lumbo.rc.in ${CMAKE_BINARY_DIR}/${rc_program}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${rc_program}.rc)
  # The link's map: which libraries' code each program holds, for its licence notices.
  target_link_options(${target} PRIVATE "LINKER:-Map=${CMAKE_BINARY_DIR}/${rc_program}.map")
  set_source_files_properties(${CMAKE_BINARY_DIR}/${rc_program}.rc PROPERTIES OBJECT_DEPENDS
                              "${show_windows_icon};${rc_manifest}")
endforeach()
