# The save dialog's entry for every platform (the tests' stand-in or the
# system's dialog, which lies in posix/ or win32/).
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/save_dialog.cpp)
