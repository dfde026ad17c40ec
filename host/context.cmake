# The application context, generated at build time from app-config.json,
# package-info.json, the UI build folder and the rendered window icon
# (icons/icons.cmake) into the quarn_app_context library.
set(QUARN_CONTEXT_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/app-config.json)
set(QUARN_CONTEXT_PACKAGE ${CMAKE_CURRENT_SOURCE_DIR}/package-info.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUARN_CONTEXT_CONFIG})

# Which folder to watch comes from the configuration; when it cannot be read
# here, the generator reports the fault at build time.
file(READ ${QUARN_CONTEXT_CONFIG} quarn_config_text)
string(JSON quarn_frontend_dist ERROR_VARIABLE quarn_json_error GET "${quarn_config_text}" build frontendDist)
if(quarn_json_error)
  set(quarn_frontend_dist ../frontend/dist)
endif()
cmake_path(ABSOLUTE_PATH quarn_frontend_dist BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
  OUTPUT_VARIABLE QUARN_FRONTEND_DIST_DIR)
# CONFIGURE_DEPENDS: a file added to or removed from the folder reruns the generator.
file(GLOB_RECURSE QUARN_FRONTEND_DIST_FILES CONFIGURE_DEPENDS ${QUARN_FRONTEND_DIST_DIR}/*)

set(quarn_context_out ${QUARN_GENERATED_DIR}/context)
file(RELATIVE_PATH quarn_config_rel ${QUARN_SOURCE_ROOT} ${QUARN_CONTEXT_CONFIG})
file(RELATIVE_PATH quarn_package_rel ${QUARN_SOURCE_ROOT} ${QUARN_CONTEXT_PACKAGE})

add_custom_command(
  OUTPUT ${quarn_context_out}/app_context.cpp ${quarn_context_out}/app_assets.S
  COMMAND ${CMAKE_COMMAND} -E make_directory ${quarn_context_out}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:quarn_context_gen>
    --source-root ${QUARN_SOURCE_ROOT} --config ${quarn_config_rel} --package ${quarn_package_rel}
    --window-icon ${QUARN_WINDOW_ICON_RGBA} --window-icon-size ${QUARN_WINDOW_ICON_SIZE}
    --out-dir ${quarn_context_out}
  DEPENDS quarn_context_gen ${QUARN_CONTEXT_CONFIG} ${QUARN_CONTEXT_PACKAGE} ${QUARN_FRONTEND_DIST_FILES}
    ${QUARN_WINDOW_ICON_RGBA}
  COMMENT "Generating the application context"
  VERBATIM)

add_library(quarn_app_context STATIC
  ${quarn_context_out}/app_context.cpp
  ${quarn_context_out}/app_assets.S
  # Linked with the builder: allocation failures while it runs are fail-fast.
  ${QUARN_SOURCE_ROOT}/shell/context/fail_fast_allocation.cpp)
# The runtime authority comes from tools/permissions_gen.
target_link_libraries(quarn_app_context PUBLIC quarn_shell quarn_generated_authority)
target_include_directories(quarn_app_context PUBLIC ${QUARN_SOURCE_ROOT})
quarn_warnings(quarn_app_context)
# Tests compare the table with the folder it was generated from.
set_target_properties(quarn_app_context PROPERTIES QUARN_FRONTEND_DIST_DIR ${QUARN_FRONTEND_DIST_DIR})
