# Files, folders, descriptors and memory for the commands on Linux: POSIX calls, with ICU for
# the full Unicode lower-casing of names.
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_containment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_to_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_advice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descriptor_limit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fail_fast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_case.cpp)
