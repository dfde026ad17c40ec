# The base folders ($APPDATA, $DOCUMENT, ...): their list, and where they are on
# this platform (XDG folders here).
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base_folder_posix.cpp)
