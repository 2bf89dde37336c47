# The WebAssembly build (scripts/build-web.sh): the show on the SDL backend with the
# page's glue. Exceptions carry the show's way out; Asyncify turns its sleeps into yields
# to the browser.
get_property(show_floors GLOBAL PROPERTY LUMBO_FLOORS)
foreach(floor IN LISTS show_floors ITEMS backend_sdl)
  target_compile_options(${floor} PUBLIC -fexceptions)
endforeach()
# The window's main() is not the page's.
set_target_properties(lumbo PROPERTIES EXCLUDE_FROM_ALL ON)
# The visitor's own text is laid out by the data tool's own code.
add_executable(lumbo-web web/glue.cpp tools/data/viewer_text.cpp)
target_link_libraries(lumbo-web PRIVATE backend_sdl)
set_target_properties(lumbo-web PROPERTIES SUFFIX .js)
target_link_options(lumbo-web PRIVATE
  -fexceptions
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  # The sound library never waits, so it need not be able to unwind (a seventh off the size).
  "-sASYNCIFY_REMOVE=OpenMPT::*,openmpt::*"
  -sALLOW_MEMORY_GROWTH
  -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency,UTF8ToString,HEAPU32
  "-sEXPORTED_FUNCTIONS=_main,_web_key,_web_screen,_web_dac,_web_graphics_mode,_web_text_pixels,_web_scene,_web_top_line,_web_next_random,_web_menu_state,_web_menu_choice_at,_web_muted,_web_present,_web_largest_song,_web_largest_text,_web_format_text,_web_formatted,_web_formatted_size,_web_format_error,_web_failure_file,_web_failure_problem,_web_failure_note,_web_failure_line,_malloc,_free"
  --js-library ${CMAKE_CURRENT_SOURCE_DIR}/web/library.js
  # The inputs the link took, written down by web/trace-link.sh: which libraries' code the
  # page holds, for its licence notices (emcc passes no map option to wasm-ld).
  "LINKER:--trace")
set_property(TARGET lumbo-web PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_CURRENT_SOURCE_DIR}/web/trace-link.sh ${CMAKE_BINARY_DIR}/lumbo-web.map")
set_property(TARGET lumbo-web APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/library.js)
