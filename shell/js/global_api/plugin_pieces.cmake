# The namespace pieces of the global API that the plug-ins stand behind, in the
# order of the global API scripts: fs, process, shell, updater. Sets the global
# property QUARN_PLUGINS_API_PIECES: the .js files, each one function
# expression (core) -> namespace object, as the groups' pieces are.
set_property(GLOBAL PROPERTY QUARN_PLUGINS_API_PIECES
  ${CMAKE_CURRENT_LIST_DIR}/fs.js
  ${CMAKE_CURRENT_LIST_DIR}/process.js
  ${CMAKE_CURRENT_LIST_DIR}/shell.js
  ${CMAKE_CURRENT_LIST_DIR}/updater.js)
