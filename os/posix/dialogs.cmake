# System dialogs shown for commands running on worker threads.
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/native_file_chooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_dialog.cpp)
