# The window border colour command: the calling window's presence, and the
# command from a page through the real bridge.
quarn_unit_test(quarn_border_test ${CMAKE_CURRENT_LIST_DIR}/border_test.cpp)
target_link_libraries(quarn_border_test PRIVATE quarn_commands)

quarn_unit_test(quarn_border_e2e_test ${CMAKE_CURRENT_LIST_DIR}/border_e2e_test.cpp)
target_link_libraries(quarn_border_e2e_test PRIVATE quarn_dispatch quarn_bridge_test_shell
  nlohmann_json::nlohmann_json)
