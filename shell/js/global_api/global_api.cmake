# How the five global API scripts are made (see README.md here): the core
# script is assembled from the framework (core.js), the command names of the
# permission catalogue and the namespace pieces, in the order they are listed;
# the four plug-in scripts each wrap one piece. Included by shell/js.

# Adds namespace piece `file`, a function expression `(function (core) {...})`
# answering the namespace object, to the core script as namespace `name`.
function(quarn_global_api_piece name file)
  set_property(GLOBAL APPEND PROPERTY QUARN_GLOBAL_API_PIECES "${name}=${file}")
endfunction()

# Sets the piece of plug-in script `name` (fs, process, shell, updater): a
# function expression `(function (core, api) {...})` answering the namespace.
function(quarn_global_api_plugin_piece name file)
  set_property(GLOBAL PROPERTY QUARN_GLOBAL_API_PLUGIN_${name} "${file}")
endfunction()

# Assembles the scripts into `out_dir` (core.js, fs.js, process.js, shell.js,
# updater.js) and answers their paths in `out_var`, in the context's order.
function(quarn_assemble_global_api out_dir out_var)
  get_property(pieces GLOBAL PROPERTY QUARN_GLOBAL_API_PIECES)
  set(here ${QUARN_SOURCE_ROOT}/shell/js/global_api)
  file(GLOB catalogue CONFIGURE_DEPENDS ${QUARN_SOURCE_ROOT}/shell/catalogue/*.json)
  set(inputs ${here}/core.js ${here}/core_script.js.in ${here}/plugin_script.js.in ${here}/assemble.cmake
    ${catalogue})
  set(piece_args "")
  foreach(piece ${pieces})
    string(REGEX REPLACE "^[^=]*=" "" file "${piece}")
    list(APPEND inputs ${file})
    string(APPEND piece_args "${piece}|")
  endforeach()
  set(plugin_args "")
  set(outputs ${out_dir}/core.js)
  foreach(name fs process shell updater)
    get_property(file GLOBAL PROPERTY QUARN_GLOBAL_API_PLUGIN_${name})
    if(NOT file)
      message(FATAL_ERROR "the global API has no piece for the ${name} plug-in")
    endif()
    list(APPEND inputs ${file})
    string(APPEND plugin_args "${name}=${file}|")
    list(APPEND outputs ${out_dir}/${name}.js)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DHERE=${here} -DCATALOGUE_DIR=${QUARN_SOURCE_ROOT}/shell/catalogue
      "-DPIECES=${piece_args}" "-DPLUGINS=${plugin_args}" -DOUT_DIR=${out_dir} -P ${here}/assemble.cmake
    DEPENDS ${inputs}
    COMMENT "Assembling the global API scripts"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
