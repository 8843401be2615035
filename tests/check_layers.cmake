# SPDX-License-Identifier: MIT
# The layers as the build means them: the services never include a header of the demo layer, and
# the game includes neither the demo layer's nor the platform's. Headers are included by bare name
# (or a platform folder and a name), so each layer's header names are looked for in the lower
# layer's #include lines.
# Usage: cmake -DSOURCE_DIR=src -P check_layers.cmake
file(GLOB_RECURSE demo_headers RELATIVE ${SOURCE_DIR}/demo ${SOURCE_DIR}/demo/*.hpp)
file(GLOB_RECURSE platform_headers RELATIVE ${SOURCE_DIR}/platform ${SOURCE_DIR}/platform/*.hpp)
if(NOT demo_headers OR NOT platform_headers)
  message(FATAL_ERROR "no headers found under ${SOURCE_DIR}/demo or ${SOURCE_DIR}/platform")
endif()

set(faults "")
# LAYER: a folder under SOURCE_DIR; FORBIDDEN: header paths, relative to their own layer.
function(check_layer layer forbidden_layer)
  set(forbidden ${ARGN})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.hpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header "${line}")
      get_filename_component(name ${header} NAME)
      foreach(banned ${forbidden})
        get_filename_component(banned_name ${banned} NAME)
        if(header STREQUAL banned OR (name STREQUAL banned_name AND NOT EXISTS
                                      ${SOURCE_DIR}/${layer}/${header}))
          file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
          set(faults "${faults}\n  ${where} includes ${header} from src/${forbidden_layer}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

check_layer(services demo ${demo_headers})
check_layer(game demo ${demo_headers})
check_layer(game platform ${platform_headers})
if(faults)
  message(FATAL_ERROR "a layer includes a header from a layer above it or beside it:${faults}")
endif()
