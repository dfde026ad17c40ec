# Export, reveal and link: the commands with a fake desktop (default handlers, a
# file manager on a private bus), the export file's safe replacement, the real save dialog under the test display,
# and (with test hooks) the save command and the page with a stand-in dialog.
set(quarn_export_test_sources show_in_folder_test.cpp open_url_test.cpp file_replace_test.cpp)
if(QUARN_TEST_HOOKS)
  list(APPEND quarn_export_test_sources save_export_file_test.cpp)
endif()
quarn_unit_test(quarn_export_test ${quarn_export_test_sources})
target_link_libraries(quarn_export_test PRIVATE quarn_commands nlohmann_json::nlohmann_json PkgConfig::GTK)

quarn_unit_test(quarn_save_dialog_test save_dialog_test.cpp)
target_link_libraries(quarn_save_dialog_test PRIVATE quarn_commands nlohmann_json::nlohmann_json PkgConfig::GTK)

# From a page through the real bridge, when the bridge's test shell is built.
if(QUARN_TEST_HOOKS AND TARGET quarn_bridge_test_shell AND TARGET quarn_dispatch)
  quarn_unit_test(quarn_export_e2e_test export_e2e_test.cpp)
  target_link_libraries(quarn_export_e2e_test PRIVATE quarn_dispatch quarn_bridge_test_shell
    nlohmann_json::nlohmann_json PkgConfig::GTK)
endif()

# Open save and folder dialogs hold no worker of the run time.
quarn_unit_test(quarn_open_dialogs_test open_dialogs_test.cpp)
target_link_libraries(quarn_open_dialogs_test PRIVATE quarn_dispatch PkgConfig::GTK)
