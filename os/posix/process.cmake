# Child programs of the local backend commands.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp)
