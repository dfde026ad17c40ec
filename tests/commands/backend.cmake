# The local backend commands: start, stop and the health probe.
add_library(quarn_backend_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/tiny_http_server.cpp)
target_include_directories(quarn_backend_test_support PUBLIC ${QUARN_SOURCE_ROOT})
target_link_libraries(quarn_backend_test_support PUBLIC Threads::Threads)
quarn_warnings(quarn_backend_test_support)

quarn_unit_test(quarn_backend_test ${CMAKE_CURRENT_LIST_DIR}/backend_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_probe_test.cpp)
target_link_libraries(quarn_backend_test PRIVATE quarn_commands quarn_backend_test_support)

# Everything that binds the fixed probe port 8000 takes one lock, so no two
# such tests run at once. The desktop's proxy is what the proxy variables say,
# on any desktop: GLib's resolver is pinned to libproxy's, which reads them.
function(quarn_backend_port_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main quarn_backend_test_support)
  target_include_directories(${name} PRIVATE ${QUARN_SOURCE_ROOT})
  quarn_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RESOURCE_LOCK quarn_backend_port
    ENVIRONMENT GIO_USE_PROXY_RESOLVER=libproxy)
endfunction()

quarn_backend_port_test(quarn_backend_status_test ${CMAKE_CURRENT_LIST_DIR}/backend_status_test.cpp)
target_link_libraries(quarn_backend_status_test PRIVATE quarn_commands)

quarn_backend_port_test(quarn_backend_e2e_test ${CMAKE_CURRENT_LIST_DIR}/backend_e2e_test.cpp)
target_link_libraries(quarn_backend_e2e_test PRIVATE quarn_dispatch quarn_bridge_test_shell
  nlohmann_json::nlohmann_json PkgConfig::GTK)
