# The credential-store commands against the sandbox's gnome-keyring: in the
# process, across processes (the probe), with the store unreachable or locked,
# and from a page through the real bridge.
add_executable(quarn_keychain_probe ${CMAKE_CURRENT_LIST_DIR}/keychain_probe.cpp)
target_include_directories(quarn_keychain_probe PRIVATE ${QUARN_SOURCE_ROOT})
target_link_libraries(quarn_keychain_probe PRIVATE quarn_commands PkgConfig::SECRET)
quarn_warnings(quarn_keychain_probe)

quarn_unit_test(quarn_keychain_test ${CMAKE_CURRENT_LIST_DIR}/keychain_test.cpp)
target_link_libraries(quarn_keychain_test PRIVATE quarn_commands PkgConfig::SECRET)
target_compile_definitions(quarn_keychain_test PRIVATE
  QUARN_KEYCHAIN_PROBE="$<TARGET_FILE:quarn_keychain_probe>")
add_dependencies(quarn_keychain_test quarn_keychain_probe)

quarn_unit_test(quarn_keychain_e2e_test ${CMAKE_CURRENT_LIST_DIR}/keychain_e2e_test.cpp)
target_link_libraries(quarn_keychain_e2e_test PRIVATE quarn_dispatch quarn_bridge_test_shell
  nlohmann_json::nlohmann_json)
