# SPDX-License-Identifier: MIT
# The web page around a program built for it: build/web/ holds index.html and its script's
# modules, the program as slope.js and slope.wasm, the manifest, its icons and the service worker,
# and nothing else is fetched.
set(SLOPE_WEB_DIR ${PROJECT_BINARY_DIR}/../web CACHE PATH "Where the page is put together")

# Makes PROGRAM, an executable of the top layer, the page's: its output slope.js, the browser's
# devices (devices.js) before it, the waits sleeping through ASYNCIFY, and the functions EXPORTS
# (with _main) for the page to call; then the page's files beside it.
function(slope_web_page program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" EXPORTS)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(devices_js ${here}/devices.js)
  # The page's own script, in modules beside it; the board's beside the page and the races are
  # two of them.
  set(modules page.js layout.js pads.js storage.js board.js race.js)

  target_link_libraries(${program} PRIVATE slope_platform_web)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME slope SUFFIX .js
                                              RUNTIME_OUTPUT_DIRECTORY ${SLOPE_WEB_DIR})
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${devices_js})
  list(JOIN arg_EXPORTS "," exports)
  target_link_options(${program} PRIVATE
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH
    -sENVIRONMENT=web
    -sEXPORTED_FUNCTIONS=_main,${exports}
    -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,HEAP32,HEAPU8
    --pre-js ${devices_js})

  # The page, its modules, its manifest and the desktop's icons beside them.
  configure_file(${here}/manifest.webmanifest.in ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest
                 @ONLY)
  set(copies "")
  foreach(name index.html ${modules})
    add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${here}/${name} ${SLOPE_WEB_DIR}/${name}
      DEPENDS ${here}/${name}
      VERBATIM)
    list(APPEND copies ${SLOPE_WEB_DIR}/${name})
  endforeach()
  add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest
            ${SLOPE_WEB_DIR}/manifest.webmanifest
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/manifest.webmanifest
    VERBATIM)
  list(APPEND copies ${SLOPE_WEB_DIR}/manifest.webmanifest)
  set(icons "")
  foreach(size 128 256)
    set(icon ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/slope.png)
    add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/icons/slope-${size}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${SLOPE_WEB_DIR}/icons/slope-${size}.png
      DEPENDS ${icon}
      VERBATIM)
    list(APPEND copies ${SLOPE_WEB_DIR}/icons/slope-${size}.png)
    list(APPEND icons icons/slope-${size}.png)
  endforeach()

  # The service worker, written once everything it keeps is there.
  set(kept index.html ${modules} slope.js slope.wasm manifest.webmanifest ${icons})
  string(REPLACE ";" ":" kept_arg "${kept}")
  add_custom_command(OUTPUT ${SLOPE_WEB_DIR}/sw.js
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${here}/sw.js.in -DOUTPUT=${SLOPE_WEB_DIR}/sw.js
            -DWEB_DIR=${SLOPE_WEB_DIR} -DVERSION=${PROJECT_VERSION} "-DFILES=${kept_arg}"
            -P ${here}/worker.cmake
    DEPENDS ${program} ${copies} ${here}/sw.js.in ${here}/worker.cmake
    VERBATIM)
  add_custom_target(${program}_page ALL DEPENDS ${copies} ${SLOPE_WEB_DIR}/sw.js)

  list(TRANSFORM kept PREPEND ${SLOPE_WEB_DIR}/)
  list(FILTER kept EXCLUDE REGEX "/icons/")
  install(FILES ${kept} ${SLOPE_WEB_DIR}/sw.js DESTINATION ${CMAKE_INSTALL_DATADIR}/slope/web)
  foreach(icon IN LISTS icons)
    install(FILES ${SLOPE_WEB_DIR}/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/slope/web/icons)
  endforeach()
endfunction()
