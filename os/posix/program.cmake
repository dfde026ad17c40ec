# The running program's own file: restarts and installed updates.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/program_file.cpp)
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/update_install.cpp)
