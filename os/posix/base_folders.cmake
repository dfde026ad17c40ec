# Where the base folders are on Linux: the XDG base and user folders.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/base_folder.cpp)
