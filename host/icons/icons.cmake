# The application's icon, drawn once as icons/icon.svg and rendered by
# tools/icon_render into the build folder (nothing is written into the sources):
#   QUARN_ICON_PNGS         the six PNGs, in the order of the Windows icon group
#                           (32, 16, 24, 48, 64, 256 pixels; 8-bit RGBA)
#   QUARN_ICON_ICO          icon.ico, holding those PNGs in that order
#   QUARN_WINDOW_ICON_RGBA  the 32x32 window icon as raw RGBA, decoded from the
#                           first image of icon.ico (the application context embeds it)
#   quarn_icons             the target that makes them; outside host/ the same
#                           values are its properties QUARN_ICON_SIZES, QUARN_ICON_PNGS,
#                           QUARN_ICON_ICO and QUARN_WINDOW_ICON_RGBA
set(QUARN_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icon.svg)
set(QUARN_ICON_SIZES 32 16 24 48 64 256)
set(QUARN_WINDOW_ICON_SIZE 32)
set(QUARN_ICON_DIR ${QUARN_GENERATED_DIR}/icons)

set(QUARN_ICON_PNGS)
foreach(size IN LISTS QUARN_ICON_SIZES)
  list(APPEND QUARN_ICON_PNGS ${QUARN_ICON_DIR}/${size}x${size}.png)
endforeach()
set(QUARN_ICON_ICO ${QUARN_ICON_DIR}/icon.ico)
set(QUARN_WINDOW_ICON_RGBA ${QUARN_ICON_DIR}/window-icon.rgba)
list(JOIN QUARN_ICON_SIZES "," quarn_icon_size_list)

add_custom_command(
  OUTPUT ${QUARN_ICON_PNGS} ${QUARN_ICON_ICO} ${QUARN_WINDOW_ICON_RGBA}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:quarn_icon_render>
    --svg ${QUARN_ICON_SVG} --out-dir ${QUARN_ICON_DIR}
    --sizes ${quarn_icon_size_list} --window-icon-size ${QUARN_WINDOW_ICON_SIZE}
  DEPENDS quarn_icon_render ${QUARN_ICON_SVG}
  COMMENT "Rendering the application icon"
  VERBATIM)
add_custom_target(quarn_icons ALL DEPENDS ${QUARN_ICON_PNGS} ${QUARN_ICON_ICO} ${QUARN_WINDOW_ICON_RGBA})
set_target_properties(quarn_icons PROPERTIES
  QUARN_ICON_SIZES "${QUARN_ICON_SIZES}"
  QUARN_ICON_PNGS "${QUARN_ICON_PNGS}"
  QUARN_ICON_ICO "${QUARN_ICON_ICO}"
  QUARN_WINDOW_ICON_RGBA "${QUARN_WINDOW_ICON_RGBA}")
