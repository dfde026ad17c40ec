# The program's rooms, from the ground up: a source file in base/, os/, shell/
# or host/ may include headers of its own room and of the rooms below it,
# never of a room above, and every source file lies in one of the rooms.
# The same order as the floors in README.md ("Layout"); a new folder gets its
# place in both. Run as a test, or by hand:
#   cmake -DROOT=<source folder> -P tests/layout/floors.cmake
cmake_minimum_required(VERSION 3.25)

set(floors
  base
  os
  shell/assets
  shell/authority
  shell/context
  shell/js
  shell/resources
  shell/window
  shell/ipc
  shell/events
  shell/app
  shell/groups
  shell/plugins
  shell/bridge
  shell/gtk
  shell/win32
  host/src/commands
  host/src/main)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P floors.cmake")
endif()

# The floor of a path below ROOT (its room's index in `floors`), -1 for none.
function(floor_of path out)
  set(found -1)
  set(index 0)
  foreach(room ${floors})
    if(path MATCHES "^${room}/")
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/base/* ${ROOT}/os/* ${ROOT}/shell/* ${ROOT}/host/*)
list(FILTER sources INCLUDE REGEX "\\.(h|cpp|c|S)$")
foreach(source ${sources})
  floor_of(${source} own)
  if(own EQUAL -1)
    string(APPEND faults "${source}: lies in no room of the floors\n")
    continue()
  endif()
  list(GET floors ${own} own_room)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    # Headers of this project are named from the source folder; others (the
    # generated ones, libraries') are no room's business.
    if(NOT header MATCHES "^(base|os|shell|host|tools|tests|bench)/")
      continue()
    endif()
    floor_of(${header} target)
    if(target EQUAL -1)
      string(APPEND faults "${source}: includes ${header}, which lies in no room of the floors\n")
    elseif(target GREATER own)
      list(GET floors ${target} target_room)
      string(APPEND faults "${source}: includes ${header}: ${own_room}/ reaches up to ${target_room}/\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(NOTICE "${faults}")
  message(FATAL_ERROR "includes against the floors (above)")
endif()
list(LENGTH sources files)
message(STATUS "${checked} includes of ${files} files keep to the floors")
