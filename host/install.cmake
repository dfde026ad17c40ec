# What `cmake --install` puts in place: the program, and on Linux the system's
# copy of its identity, a desktop entry and the icon in the hicolor theme,
# both named by the configuration's identifier.
include(GNUInstallDirs)
install(TARGETS quarn_app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  file(READ ${QUARN_CONTEXT_CONFIG} quarn_install_config)
  string(JSON QUARN_IDENTIFIER ERROR_VARIABLE quarn_identifier_error GET "${quarn_install_config}" identity identifier)
  string(JSON QUARN_PRODUCT_NAME ERROR_VARIABLE quarn_name_error GET "${quarn_install_config}" identity productName)
  if(quarn_identifier_error OR quarn_name_error)
    message(FATAL_ERROR "${QUARN_CONTEXT_CONFIG}: the desktop entry needs identity.identifier and "
      "identity.productName: ${quarn_identifier_error} ${quarn_name_error}")
  endif()
  get_target_property(QUARN_EXECUTABLE_NAME quarn_app OUTPUT_NAME)
  set(quarn_desktop_entry ${QUARN_GENERATED_DIR}/install/${QUARN_IDENTIFIER}.desktop)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${quarn_desktop_entry} @ONLY)
  install(FILES ${quarn_desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  foreach(size png IN ZIP_LISTS QUARN_ICON_SIZES QUARN_ICON_PNGS)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${QUARN_IDENTIFIER}.png)
  endforeach()
endif()
