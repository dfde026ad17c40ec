# The local HTTPS server of the updater's tests and benchmarks.
if(NOT TARGET quarn_https_test_server)
  add_library(quarn_https_test_server STATIC ${QUARN_SOURCE_ROOT}/tests/support/https_test_server.cpp)
  target_include_directories(quarn_https_test_server PUBLIC ${QUARN_SOURCE_ROOT})
  target_link_libraries(quarn_https_test_server PUBLIC PkgConfig::GTK Threads::Threads)
  quarn_warnings(quarn_https_test_server)
endif()
