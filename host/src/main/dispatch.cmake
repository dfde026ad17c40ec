# The command handler and its argument taking, as a library (quarn_dispatch) the
# program and the bridge tests link. Included from host/src/main/CMakeLists.txt
# and, when the program is not configured, from tests/bridge.
include_guard(GLOBAL)

set(quarn_dispatch_dir ${QUARN_SOURCE_ROOT}/host/src)
add_library(quarn_dispatch STATIC
  ${quarn_dispatch_dir}/main/command_args.cpp
  ${quarn_dispatch_dir}/main/dispatch_command.cpp
  ${quarn_dispatch_dir}/commands/app_version.cpp
  ${quarn_dispatch_dir}/commands/pending_commands.cpp)
target_include_directories(quarn_dispatch PUBLIC ${QUARN_SOURCE_ROOT})
target_link_libraries(quarn_dispatch PUBLIC quarn_base quarn_shell quarn_rapidjson)
if(TARGET quarn_commands)
  target_link_libraries(quarn_dispatch PUBLIC quarn_commands)
  target_compile_definitions(quarn_dispatch PRIVATE QUARN_HAVE_IMPORT_COMMANDS=1)
endif()
quarn_warnings(quarn_dispatch)

if(TARGET quarn_app)
  target_link_libraries(quarn_app PRIVATE quarn_dispatch)
  target_compile_definitions(quarn_app PRIVATE QUARN_HAVE_DISPATCH=1 QUARN_HAVE_BRIDGE=1)
endif()
