# Adds each listed subdirectory that has a CMakeLists.txt; lets parts of a layer
# land one at a time.
function(quarn_optional_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Includes each listed fragment that exists.
macro(quarn_optional_includes)
  foreach(fragment ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${fragment})
      include(${CMAKE_CURRENT_SOURCE_DIR}/${fragment})
    endif()
  endforeach()
endmacro()
