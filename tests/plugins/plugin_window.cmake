# The plug-ins' test window (tests/plugins/plugin_window.h), for the tests and
# the benchmarks alike: the bridge's test shell with the generated permission
# sets, and the plug-ins' page namespace pieces to put into its page.
include_guard(GLOBAL)
include(${QUARN_SOURCE_ROOT}/tests/bridge/web_view_shell.cmake)
add_library(quarn_plugin_window STATIC ${QUARN_SOURCE_ROOT}/tests/plugins/plugin_window.cpp)
target_include_directories(quarn_plugin_window PUBLIC ${QUARN_SOURCE_ROOT})
target_link_libraries(quarn_plugin_window PUBLIC quarn_bridge_test_shell quarn_generated_authority
  nlohmann_json::nlohmann_json)
quarn_warnings(quarn_plugin_window)
get_property(quarn_plugins_api_pieces GLOBAL PROPERTY QUARN_PLUGINS_API_PIECES)
string(REPLACE ";" "|" quarn_plugins_api_pieces "${quarn_plugins_api_pieces}")
target_compile_definitions(quarn_plugin_window PRIVATE QUARN_PLUGINS_API_PIECES="${quarn_plugins_api_pieces}")
