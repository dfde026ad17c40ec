# The Windows executable's resources (quarn-app.rc.in): the icon group from the
# build's icon images, the version resource from the configuration's identity
# (the company is the identifier's middle part: "com.quarn.app" -> "quarn"),
# and the manifest. Defines QUARN_APP_RESOURCES, the .rc file to compile.
file(READ ${QUARN_CONTEXT_CONFIG} quarn_rc_config)
string(JSON QUARN_RC_PRODUCT GET "${quarn_rc_config}" identity productName)
string(JSON QUARN_RC_VERSION GET "${quarn_rc_config}" identity version)
string(JSON quarn_rc_identifier GET "${quarn_rc_config}" identity identifier)
string(REPLACE "." ";" quarn_rc_identifier_parts "${quarn_rc_identifier}")
list(GET quarn_rc_identifier_parts 1 QUARN_RC_COMPANY)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" quarn_rc_numbers "${QUARN_RC_VERSION}")
set(QUARN_RC_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3}")
set(QUARN_RC_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/quarn-app.manifest)

get_target_property(QUARN_RC_ICON quarn_icons QUARN_ICON_ICO)

set(QUARN_APP_RESOURCES ${QUARN_GENERATED_DIR}/win32/quarn-app.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn-app.rc.in ${QUARN_APP_RESOURCES} @ONLY)
set_source_files_properties(${QUARN_APP_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${QUARN_RC_ICON};${QUARN_RC_MANIFEST}")
