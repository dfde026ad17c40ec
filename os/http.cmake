# The backend's health probe, built on the HTTP client of the platform.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_probe.cpp)
