# The namespace pieces of the global API that the image, menu and tray groups
# stand behind, in the order they build on each other (menus and trays take
# images as icons, trays take menus).
quarn_global_api_piece(image ${CMAKE_CURRENT_LIST_DIR}/image.js)
quarn_global_api_piece(menu ${CMAKE_CURRENT_LIST_DIR}/menu.js)
quarn_global_api_piece(tray ${CMAKE_CURRENT_LIST_DIR}/tray.js)
