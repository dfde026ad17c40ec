# The user's credential store: the Secret Service through libsecret.
target_sources(quarn_os PRIVATE ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp)
target_link_libraries(quarn_os PRIVATE PkgConfig::SECRET)
