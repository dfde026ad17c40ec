# Path text and UTF-8 decoding (whole files validated with simdjson's vectorised
# check; the lossy decoder needs nothing, so build-time tools compile it too).
find_package(simdjson REQUIRED)
target_sources(quarn_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/path_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_lossy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp)
target_link_libraries(quarn_os PRIVATE simdjson::simdjson)
