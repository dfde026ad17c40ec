# Child programs and the HTTP probe of the local backend commands.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp ${CMAKE_CURRENT_LIST_DIR}/http_probe.cpp)
target_link_libraries(quarn_os PRIVATE PkgConfig::CURL)
