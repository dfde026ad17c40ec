# Build step (cmake -P): writes the five global API scripts. Inputs:
#   HERE          this folder (core.js and the two templates)
#   CATALOGUE_DIR the permission catalogue's manifests
#   PIECES        "name=file|..." namespace pieces of the core script, in order
#   PLUGINS       "name=file|..." the pieces of the four plug-in scripts
#   OUT_DIR       where core.js, fs.js, process.js, shell.js and updater.js go
# Every text ends with exactly one line feed. A "plugin:<group>|<command>"
# literal in any piece that the catalogue does not list fails the build, as
# does a piece that is not one function expression.
cmake_minimum_required(VERSION 3.25)

# The catalogue: group name -> its command names (manifest "core:window" is group
# "window"), as a JavaScript object literal, and as variables for the check.
file(GLOB manifests ${CATALOGUE_DIR}/*.json)
list(SORT manifests)
set(catalogue_js "")
foreach(manifest ${manifests})
  file(READ ${manifest} text)
  string(JSON key ERROR_VARIABLE failure GET "${text}" key)
  if(failure)
    message(FATAL_ERROR "${manifest}: no key")
  endif()
  string(REGEX REPLACE "^core:" "" group "${key}")
  if(group STREQUAL "core")
    continue()  # the set of the core groups, no commands of its own
  endif()
  set(names "")
  foreach(list_key default_commands commands)
    string(JSON count ERROR_VARIABLE failure LENGTH "${text}" ${list_key})
    if(failure OR count EQUAL 0)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${text}" ${list_key} ${i})
      list(APPEND names "${name}")
    endforeach()
  endforeach()
  set(catalogue_${group} ${names})
  list(JOIN names "\",\"" joined)
  string(APPEND catalogue_js "\"${group}\":[\"${joined}\"],")
endforeach()
string(REGEX REPLACE ",$" "" catalogue_js "${catalogue_js}")
set(catalogue_js "{${catalogue_js}}")

function(read_piece file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "[ \t\r\n]+$" "" text "${text}")
  if(NOT text MATCHES "\\(function \\(" OR NOT text MATCHES "\\}\\)$")
    message(FATAL_ERROR "${file}: a piece is one function expression, (function (core) { ... })")
  endif()
  string(REGEX MATCHALL "plugin:[a-z_]+\\|[a-z_]+" used "${text}")
  foreach(command ${used})
    string(REGEX MATCH "plugin:([a-z_]+)\\|([a-z_]+)" parts "${command}")
    if(NOT DEFINED catalogue_${CMAKE_MATCH_1} OR NOT CMAKE_MATCH_2 IN_LIST catalogue_${CMAKE_MATCH_1})
      message(FATAL_ERROR "${file}: ${command} is no command of the permission catalogue")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(write_script name text)
  string(REGEX REPLACE "[ \t\r\n]+$" "" text "${text}")
  file(WRITE ${OUT_DIR}/${name}.js.part "${text}\n")
  file(RENAME ${OUT_DIR}/${name}.js.part ${OUT_DIR}/${name}.js)
endfunction()

file(MAKE_DIRECTORY ${OUT_DIR})

# The core script.
file(READ ${HERE}/core.js framework)
string(REGEX REPLACE "[ \t\r\n]+$" "" framework "${framework}")
string(REPLACE "|" ";" pieces "${PIECES}")
set(pieces_js "")
foreach(piece ${pieces})
  if(piece STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "^([^=]+)=(.*)$" parts "${piece}")
  read_piece("${CMAKE_MATCH_2}" text)
  string(APPEND pieces_js "  core.ns.${CMAKE_MATCH_1} = (\n${text})(core);\n")
endforeach()
file(READ ${HERE}/core_script.js.in script)
# The texts go in last to first trusted: what was put in is not read again.
string(REPLACE "@CATALOGUE@" "${catalogue_js}" script "${script}")
string(REPLACE "@FRAMEWORK@" "${framework}" script "${script}")
string(REPLACE "@PIECES@" "${pieces_js}" script "${script}")
write_script(core "${script}")

# The plug-in scripts.
string(REPLACE "|" ";" plugins "${PLUGINS}")
foreach(plugin ${plugins})
  if(plugin STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "^([^=]+)=(.*)$" parts "${plugin}")
  set(name "${CMAKE_MATCH_1}")
  read_piece("${CMAKE_MATCH_2}" text)
  file(READ ${HERE}/plugin_script.js.in script)
  string(REPLACE "@NAME@" "${name}" script "${script}")
  string(REPLACE "@PIECE@" "${text}" script "${script}")
  write_script(${name} "${script}")
endforeach()
