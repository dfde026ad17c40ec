# I/O error text, and replacing a file's content without risking the old one.
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/io_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_replace.cpp)
