# Every library comes from Debian's packages (scripts/install-deps.sh); the
# Windows flavour has its own list.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DependenciesWindows.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(RapidJSON REQUIRED)

pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# The icon renderer draws with librsvg and cairo, and writes and reads PNGs
# with gdk-pixbuf (the tests decode the icons with it too).
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 cairo)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

# Asio standalone, header-only: the worker pool of the asynchronous commands.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(quarn_asio INTERFACE)
target_include_directories(quarn_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(quarn_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

add_library(quarn_rapidjson INTERFACE)
target_include_directories(quarn_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(quarn_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1 RAPIDJSON_SSE2=1)

if(QUARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUARN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
