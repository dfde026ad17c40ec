# The Windows flavour's libraries: built for the target by
# scripts/windows/build-deps.sh under QUARN_WINDOWS_DEPS (brotli, libsodium,
# simdjson, GoogleTest), header-only ones from that folder's headers/, and the
# system's own import libraries. Same target names as the Linux build uses.
if(NOT QUARN_WINDOWS_DEPS)
  message(FATAL_ERROR "QUARN_WINDOWS_DEPS: the folder scripts/windows/build-deps.sh filled")
endif()
find_package(Threads REQUIRED)

set(quarn_header_only ${QUARN_WINDOWS_DEPS}/headers)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${quarn_header_only})

add_library(quarn_asio INTERFACE)
target_include_directories(quarn_asio SYSTEM INTERFACE ${quarn_header_only})
target_compile_definitions(quarn_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(quarn_asio INTERFACE ws2_32 mswsock)

add_library(quarn_rapidjson INTERFACE)
target_include_directories(quarn_rapidjson SYSTEM INTERFACE ${quarn_header_only})
target_compile_definitions(quarn_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1 RAPIDJSON_SSE2=1)

# Static archives only: the program must not need DLLs of its own.
function(quarn_static_import target library)
  find_library(quarn_${target}_archive NAMES ${library} PATHS ${QUARN_WINDOWS_DEPS}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${quarn_${target}_archive})
  target_include_directories(${target} SYSTEM INTERFACE ${QUARN_WINDOWS_DEPS}/include)
endfunction()
quarn_static_import(quarn_brotlicommon libbrotlicommon-static.a)
quarn_static_import(PkgConfig::BROTLIDEC libbrotlidec-static.a)
target_link_libraries(PkgConfig::BROTLIDEC INTERFACE quarn_brotlicommon)
quarn_static_import(PkgConfig::SODIUM libsodium.a)
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
target_link_libraries(PkgConfig::SODIUM INTERFACE advapi32)

if(QUARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
