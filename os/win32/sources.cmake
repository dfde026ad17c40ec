# The Windows flavour of the operating-system services: Win32, COM and the
# system's own libraries (Credential Manager, DWM, the shell, WinHTTP).
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/wide_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_to_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_containment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_advice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descriptor_limit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fail_fast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_border.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_thread.cpp)
target_link_libraries(quarn_os PRIVATE advapi32 dwmapi ole32 shell32 shlwapi uuid winhttp)
