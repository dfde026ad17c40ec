# The base folders ($APPDATA, $DOCUMENT, ...): their list here; where they are
# on this platform in posix/ (XDG folders) or win32/ (known folders).
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/base_folder.cpp)
