# The native folders in layers, each one library compiled against its own
# folder and the layers below it alone: its include path holds a link to its
# own folder in the build folder and takes the lower layers' links from them,
# so an include of a folder above or beside it does not build. With
# HEADER_CHECKS each header is compiled on its own as well (<target>_headers,
# built with the rest but linked into nothing, so the programs' objects stay
# as they are), so a header that only a higher folder includes is held to the
# order too.
#
#   board_layer(<target> <folder> [STATIC] [HEADER_CHECKS] ROOT <build folder>
#               SOURCES <files...> [BELOW <layers and libraries...>])
#
# Layers other than the bottom one are object libraries: the static libraries
# the programs link gather their objects.
function(board_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 L "STATIC;HEADER_CHECKS" "ROOT" "SOURCES;BELOW")
  set(include "${L_ROOT}/layers/${folder}")
  if(NOT EXISTS "${include}/${folder}")
    get_filename_component(parent "${include}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}" "${include}/${folder}" SYMBOLIC)
  endif()
  set(checks "")
  if(L_HEADER_CHECKS)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/src"
         "${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}/*.hpp")
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.hpp$" "" name "${header}")
      set(check "${L_ROOT}/layers/headers/${name}.cpp")
      file(CONFIGURE OUTPUT "${check}" CONTENT "#include \"${header}\"\n")
      list(APPEND checks "${check}")
    endforeach()
  endif()
  if(L_STATIC)
    add_library(${target} STATIC ${L_SOURCES})
  else()
    add_library(${target} OBJECT ${L_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC "${include}")
  target_link_libraries(${target} PUBLIC ${L_BELOW})
  if(checks)
    add_library(${target}_headers OBJECT ${checks})
    target_link_libraries(${target}_headers PRIVATE ${target})
  endif()
endfunction()
