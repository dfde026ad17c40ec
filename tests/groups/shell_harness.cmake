# The real shell on a private display, for the groups' end-to-end tests and the
# window benchmarks (included by both; defined once).
if(NOT TARGET quarn_shell_harness)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)
  add_library(quarn_shell_harness STATIC
    ${QUARN_SOURCE_ROOT}/tests/groups/shell_harness.cpp
    ${QUARN_SOURCE_ROOT}/tests/groups/private_display.cpp
    ${QUARN_SOURCE_ROOT}/tests/groups/fake_pointer.cpp)
  target_include_directories(quarn_shell_harness PUBLIC ${QUARN_SOURCE_ROOT})
  target_link_libraries(quarn_shell_harness PUBLIC quarn_app_context quarn_shell PkgConfig::X11)
  quarn_warnings(quarn_shell_harness)
endif()
