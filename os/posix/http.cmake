# The HTTP client on libsoup 3 (the web engine's own HTTP library).
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
target_link_libraries(quarn_os PRIVATE PkgConfig::SOUP)
