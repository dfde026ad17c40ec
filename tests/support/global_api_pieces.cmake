# Gives `target` the compile definition QUARN_MENU_TEST_PIECES: the pieces the
# image, menu and tray tests install (dpi, window, image, menu, tray) as
# "name=path|..." for install_global_api_pieces (global_api_pieces.h).
function(quarn_menu_test_pieces target)
  get_property(groups GLOBAL PROPERTY QUARN_GROUPS_API_PIECES)
  get_property(menus GLOBAL PROPERTY QUARN_MENUS_API_PIECES)
  set(entries "")
  foreach(path ${groups} ${menus})
    get_filename_component(name ${path} NAME_WE)
    if(name MATCHES "^(dpi|window|image|menu|tray)$")
      list(APPEND entries "${name}=${path}")
    endif()
  endforeach()
  string(REPLACE ";" "|" entries "${entries}")
  target_compile_definitions(${target} PRIVATE QUARN_MENU_TEST_PIECES="${entries}")
endfunction()
