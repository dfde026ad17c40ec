# Handing work to the GTK event loop's thread and waiting for it.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/main_thread.cpp)
