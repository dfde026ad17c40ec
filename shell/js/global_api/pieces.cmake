# The namespace pieces of the global API that the shell's window, webview, app
# and path groups stand behind, registered in the order they build on each
# other (path.js and window.js are generated here from the lists they share
# with the native side).

# "<key>: <value>, ..." from the X(...) rows of a list header that `row` matches,
# key and value being the groups `key_group` and `value_group` of `fields`.
function(quarn_js_fields_from_list out list_header row fields key_group value_group)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_header})
  file(READ ${list_header} text)
  string(REGEX MATCHALL "${row}" rows "${text}")
  set(pairs "")
  foreach(one ${rows})
    string(REGEX MATCH "${fields}" matched "${one}")
    string(APPEND pairs "${CMAKE_MATCH_${key_group}}: ${CMAKE_MATCH_${value_group}}, ")
  endforeach()
  string(REGEX REPLACE ", $" "" pairs "${pairs}")
  if(pairs STREQUAL "")
    message(FATAL_ERROR "no entries read from ${list_header}")
  endif()
  set(${out} "${pairs}" PARENT_SCOPE)
endfunction()

# path.js: the base folders' numbers from os/base_folder_list.h.
quarn_js_fields_from_list(QUARN_BASE_FOLDERS ${QUARN_SOURCE_ROOT}/os/base_folder_list.h
  "X\\([0-9]+, [A-Za-z]+, " "X\\(([0-9]+), ([A-Za-z]+), " 2 1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/path.js.in ${QUARN_GENERATED_DIR}/shell/js/global_api/path.js @ONLY)

# window.js: the window events' names from shell/window/window_event_names.h.
quarn_js_fields_from_list(QUARN_WINDOW_EVENTS ${QUARN_SOURCE_ROOT}/shell/window/window_event_names.h
  "X\\([a-z_]+, [A-Za-z]+, \"[^\"]+\"\\)" "X\\([a-z_]+, ([A-Za-z]+), (\"[^\"]+\")\\)" 1 2)
configure_file(${CMAKE_CURRENT_LIST_DIR}/window.js.in ${QUARN_GENERATED_DIR}/shell/js/global_api/window.js @ONLY)

set(quarn_groups_api_pieces
  ${CMAKE_CURRENT_LIST_DIR}/dpi.js
  ${QUARN_GENERATED_DIR}/shell/js/global_api/window.js
  ${CMAKE_CURRENT_LIST_DIR}/webview.js
  ${CMAKE_CURRENT_LIST_DIR}/webview_window.js
  ${CMAKE_CURRENT_LIST_DIR}/app.js
  ${QUARN_GENERATED_DIR}/shell/js/global_api/path.js)
foreach(name dpi window webview webviewWindow app path)
  list(POP_FRONT quarn_groups_api_pieces piece)
  quarn_global_api_piece(${name} ${piece})
endforeach()
