# The desktop's own services: the save dialog, the file manager and the default
# handler for addresses (GTK's native chooser, GDBus and GIO), window borders.
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/save_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_border.cpp)
