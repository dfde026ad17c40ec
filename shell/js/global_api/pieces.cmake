# The namespace pieces of the global API that the shell's window, webview, app
# and path groups stand behind, registered in the order they build on each
# other (path.js and window.js are generated here from the lists they share
# with the native side).
set(quarn_base_folder_list ${QUARN_SOURCE_ROOT}/os/base_folder_list.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quarn_base_folder_list})
file(READ ${quarn_base_folder_list} quarn_base_folder_text)
string(REGEX MATCHALL "X\\([0-9]+, [A-Za-z]+, " quarn_base_folder_rows "${quarn_base_folder_text}")
set(QUARN_BASE_FOLDERS "")
foreach(row ${quarn_base_folder_rows})
  string(REGEX MATCH "X\\(([0-9]+), ([A-Za-z]+), " matched "${row}")
  string(APPEND QUARN_BASE_FOLDERS "${CMAKE_MATCH_2}: ${CMAKE_MATCH_1}, ")
endforeach()
string(REGEX REPLACE ", $" "" QUARN_BASE_FOLDERS "${QUARN_BASE_FOLDERS}")
if(QUARN_BASE_FOLDERS STREQUAL "")
  message(FATAL_ERROR "no base folders read from ${quarn_base_folder_list}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/path.js.in ${QUARN_GENERATED_DIR}/shell/js/global_api/path.js @ONLY)

# window.js: the window events' names from shell/app/window_event_names.h.
set(quarn_window_event_list ${QUARN_SOURCE_ROOT}/shell/app/window_event_names.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quarn_window_event_list})
file(READ ${quarn_window_event_list} quarn_window_event_text)
string(REGEX MATCHALL "X\\([a-z_]+, [A-Za-z]+, \"[^\"]+\"\\)" quarn_window_event_rows "${quarn_window_event_text}")
set(QUARN_WINDOW_EVENTS "")
foreach(row ${quarn_window_event_rows})
  string(REGEX MATCH "X\\([a-z_]+, ([A-Za-z]+), (\"[^\"]+\")\\)" matched "${row}")
  string(APPEND QUARN_WINDOW_EVENTS "${CMAKE_MATCH_1}: ${CMAKE_MATCH_2}, ")
endforeach()
string(REGEX REPLACE ", $" "" QUARN_WINDOW_EVENTS "${QUARN_WINDOW_EVENTS}")
if(QUARN_WINDOW_EVENTS STREQUAL "")
  message(FATAL_ERROR "no window events read from ${quarn_window_event_list}")
endif()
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
