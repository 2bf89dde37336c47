# show_floor(NAME SOURCES... [BELOW FLOOR...]): the static library floor_NAME of the
# folder NAME. Its include path is a folder of its own holding links to NAME's headers, so
# it reaches "NAME/x.h" and, through the floors BELOW (linked privately), theirs, and
# nothing else of the source tree. NAME's subfolders (lowlevel/private, the SDL backend's
# lowlevel/backend_sdl) are its own: they are in a second view, seen by the floor's own
# files and by whoever asks for floor_inside(NAME) (its backends), never by a floor above.
function(show_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 FLOOR "" "" "BELOW")
  set(source ${CMAKE_SOURCE_DIR}/${name})
  set(view ${CMAKE_BINARY_DIR}/floors/${name})
  set(inside ${CMAKE_BINARY_DIR}/floors/${name}-inside)
  # A tree configured before held one link to the whole folder here.
  if(IS_SYMLINK ${view}/${name})
    file(REMOVE ${view}/${name})
  endif()
  file(MAKE_DIRECTORY ${view}/${name} ${inside}/${name})
  # A header or subfolder added later shows here at the next build, which re-runs CMake.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${source}/${entry})
      set(link ${inside}/${name}/${entry})
    elseif(entry MATCHES "\\.h$")
      set(link ${view}/${name}/${entry})
    else()
      continue()
    endif()
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${source}/${entry} ${link} SYMBOLIC)
    endif()
  endforeach()
  add_library(floor_${name} STATIC ${FLOOR_UNPARSED_ARGUMENTS})
  target_include_directories(floor_${name} PUBLIC ${view} PRIVATE ${inside})
  foreach(below IN LISTS FLOOR_BELOW)
    target_link_libraries(floor_${name} PRIVATE floor_${below})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY LUMBO_FLOORS floor_${name})
endfunction()

# floor_inside(TARGET NAME): TARGET also sees floor NAME's own subfolders.
function(floor_inside target name)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/floors/${name}-inside)
endfunction()
