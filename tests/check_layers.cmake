# SPDX-License-Identifier: MIT
# The layers as the build means them: the services never include a header of the demo layer; the
# game includes neither the demo layer's nor the platform's, nor the services' own private ones
# (the rules of play among them); and the rules of play reach the devices only through the
# machine, including no platform header themselves. Headers are included by bare name (or a
# folder and a name), so each layer's header names are looked for in the other's #include lines.
# The services end a run in one place: one `throw ProgramExit`, in Play::end_run.
# Usage: cmake -DSOURCE_DIR=/absolute/path/to/src -P check_layers.cmake
file(GLOB_RECURSE demo_headers RELATIVE ${SOURCE_DIR}/demo ${SOURCE_DIR}/demo/*.hpp)
file(GLOB_RECURSE platform_headers RELATIVE ${SOURCE_DIR}/platform ${SOURCE_DIR}/platform/*.hpp)
file(GLOB services_private_headers RELATIVE ${SOURCE_DIR}/services ${SOURCE_DIR}/services/*.hpp)
if(NOT demo_headers OR NOT platform_headers OR NOT services_private_headers)
  message(FATAL_ERROR "no headers found under ${SOURCE_DIR}/demo, platform or services")
endif()

set(faults "")
# SOURCES: a list of files; FORBIDDEN_LAYER: a folder under SOURCE_DIR; the rest: header paths,
# relative to that folder. A header the source's own folder holds under the same name is its own.
function(check_includes sources forbidden_layer)
  set(forbidden ${ARGN})
  foreach(source ${sources})
    get_filename_component(own_dir ${source} DIRECTORY)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" header "${line}")
      get_filename_component(name ${header} NAME)
      foreach(banned ${forbidden})
        get_filename_component(banned_name ${banned} NAME)
        if(header STREQUAL banned OR (name STREQUAL banned_name AND NOT EXISTS ${own_dir}/${header}))
          file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
          set(faults "${faults}\n  ${where} includes ${header} from src/${forbidden_layer}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE services_sources ${SOURCE_DIR}/services/*.cpp ${SOURCE_DIR}/services/*.hpp)
file(GLOB_RECURSE game_sources ${SOURCE_DIR}/game/*.cpp ${SOURCE_DIR}/game/*.hpp)
file(GLOB play_sources ${SOURCE_DIR}/services/play.*)
if(NOT play_sources)
  message(FATAL_ERROR "no rules of play found: ${SOURCE_DIR}/services/play.*")
endif()
check_includes("${services_sources}" demo ${demo_headers})
check_includes("${game_sources}" demo ${demo_headers})
check_includes("${game_sources}" platform ${platform_headers})
check_includes("${game_sources}" services ${services_private_headers})
check_includes("${play_sources}" platform ${platform_headers})

# Every `throw ProgramExit` in the services, and the function each stands in.
set(throws "")
foreach(source ${services_sources})
  file(STRINGS ${source} lines)
  set(function "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Za-z].*[ :]([a-z_]+)\\(")
      set(function ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "throw[ \t]+ProgramExit")
      file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
      list(APPEND throws "${where} in ${function}")
    endif()
  endforeach()
endforeach()
if(NOT throws STREQUAL "services/play.cpp in end_run")
  string(REPLACE ";" "\n  " listed "${throws}")
  set(faults "${faults}\n  the services must end a run only in Play::end_run; they throw ProgramExit in:\n  ${listed}")
endif()

if(faults)
  message(FATAL_ERROR "a layer reaches past its bounds:${faults}")
endif()
