# Handing work to the event loop's thread and waiting for it: the waiting here,
# the loop's own side in posix/ (GTK) or win32/ (the message loop).
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main_thread.cpp)
