# The shell around one real web view that end-to-end tests and benchmarks share;
# included by both, defined once.
include_guard(GLOBAL)
add_library(quarn_bridge_test_shell STATIC ${QUARN_SOURCE_ROOT}/tests/bridge/web_view_shell.cpp)
target_include_directories(quarn_bridge_test_shell PUBLIC ${QUARN_SOURCE_ROOT})
target_link_libraries(quarn_bridge_test_shell PUBLIC quarn_shell)
quarn_warnings(quarn_bridge_test_shell)
