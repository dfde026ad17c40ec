target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/io_error.cpp)
