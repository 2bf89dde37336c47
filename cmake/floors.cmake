# show_floor(NAME SOURCES... [BELOW FLOOR...]): the static library floor_NAME of the
# folder NAME. Its include path is a folder of its own holding only a link to NAME, so it
# reaches "NAME/..." and, through the floors BELOW (linked privately), theirs, and nothing
# else of the source tree.
function(show_floor name)
  cmake_parse_arguments(PARSE_ARGV 1 FLOOR "" "" "BELOW")
  set(view ${CMAKE_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${view})
  if(NOT EXISTS ${view}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${view}/${name} SYMBOLIC)
  endif()
  add_library(floor_${name} STATIC ${FLOOR_UNPARSED_ARGUMENTS})
  target_include_directories(floor_${name} PUBLIC ${view})
  foreach(below IN LISTS FLOOR_BELOW)
    target_link_libraries(floor_${name} PRIVATE floor_${below})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SHOW_FLOORS floor_${name})
endfunction()
